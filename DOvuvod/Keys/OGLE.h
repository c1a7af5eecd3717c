// OGLE, a small text-editing engine: selection, caret, word-wrapped layout,
// hit testing, keyboard editing, drawing order and scrolling of one text area.
// It owns no text, font or drawing: the client supplies 13 callbacks.
// Rectangles are float[4]: left, bottom, right, top; y grows upward.
#ifndef OGLE_H
#define OGLE_H

#include <vector>

struct OGLE_Rec;

struct OGLE_Callbacks {
	void (*GetVisibleBounds)(OGLE_Rec*, float bounds[4]);
	void (*GetLogicalBounds)(OGLE_Rec*, float bounds[4]);
	void (*SetLogicalHeight)(OGLE_Rec*, float height);
	void (*ScrollTo)(OGLE_Rec*, float offset[2]);
	void (*GetText)(OGLE_Rec*, const char** begin, const char** end);
	void (*ReplaceText)(OGLE_Rec*, int start, int end, const char* new_begin, const char* new_end);
	float (*GetLineHeight)(OGLE_Rec*);
	float (*MeasureString)(OGLE_Rec*, const char* begin, const char* end);
	int (*FitStringFwd)(OGLE_Rec*, const char* begin, const char* end, float width);
	int (*FitStringRev)(OGLE_Rec*, const char* begin, const char* end, float width);
	void (*DrawString)(OGLE_Rec*, const char* begin, const char* end, float x, float y);
	void (*DrawSelection)(OGLE_Rec*, float rect[4]);
	const char* (*WordBreak)(OGLE_Rec*, const char* begin, const char* end);
};

struct OGLE_Rec {
	OGLE_Callbacks cb;
	void* ref;
	std::vector<int> line_starts;
	int sel_start;
	int sel_end;
	int caret_at_end;  // 1 when sel_end is the active end
	float desired_x;   // remembered caret column across Up/Down; -1 none
};

OGLE_Rec* OGLE_Create(const OGLE_Callbacks* callbacks, void* ref);
void OGLE_Destroy(OGLE_Rec* r);
void* OGLE_GetRef(OGLE_Rec* r);
void OGLE_GetSelection(OGLE_Rec* r, int* start, int* end);
void OGLE_SetSelection(OGLE_Rec* r, int start, int end);
void OGLE_Repaginate(OGLE_Rec* r);
void OGLE_Draw(OGLE_Rec* r, int draw_caret);
void OGLE_RevealSelection(OGLE_Rec* r);
void OGLE_Click(OGLE_Rec* r, float x, float y, int extend);
void OGLE_Drag(OGLE_Rec* r, float x, float y);
void OGLE_Key(OGLE_Rec* r, char c, int shift);
void OGLE_ReplaceText(OGLE_Rec* r, int start, int end, const char* new_begin, const char* new_end);

// The engine as a class: the callbacks become virtual operations.
class OGLE {
public:
	OGLE();
	virtual ~OGLE();
	OGLE(const OGLE&) = delete;
	OGLE& operator=(const OGLE&) = delete;

	virtual void GetVisibleBounds(float bounds[4]) = 0;
	virtual void GetLogicalBounds(float bounds[4]) = 0;
	virtual void SetLogicalHeight(float height) = 0;
	virtual void ScrollTo(float offset[2]) = 0;
	virtual void GetText(const char** begin, const char** end) = 0;
	virtual void ReplaceText(int start, int end, const char* new_begin, const char* new_end) = 0;
	virtual float GetLineHeight() = 0;
	virtual float MeasureString(const char* begin, const char* end) = 0;
	virtual int FitStringFwd(const char* begin, const char* end, float width) = 0;
	virtual int FitStringRev(const char* begin, const char* end, float width) = 0;
	virtual void DrawString(const char* begin, const char* end, float x, float y) = 0;
	virtual void DrawSelection(float rect[4]) = 0;
	virtual const char* WordBreak(const char* begin, const char* end) = 0;

	void GetSelection(int* start, int* end);
	void SetSelection(int start, int end);
	void Draw(int draw_caret);
	void RevealSelection();
	void Click(float x, float y, int extend);
	void Drag(float x, float y);
	void Key(char c, int shift);
	void Repaginate();
	void DoReplaceText(int start, int end, const char* new_begin, const char* new_end);

	static void GetVisibleBoundsCB(OGLE_Rec*, float bounds[4]);
	static void GetLogicalBoundsCB(OGLE_Rec*, float bounds[4]);
	static void SetLogicalHeightCB(OGLE_Rec*, float height);
	static void ScrollToCB(OGLE_Rec*, float offset[2]);
	static void GetTextCB(OGLE_Rec*, const char** begin, const char** end);
	static void ReplaceTextCB(OGLE_Rec*, int start, int end, const char* new_begin, const char* new_end);
	static float GetLineHeightCB(OGLE_Rec*);
	static float MeasureStringCB(OGLE_Rec*, const char* begin, const char* end);
	static int FitStringFwdCB(OGLE_Rec*, const char* begin, const char* end, float width);
	static int FitStringRevCB(OGLE_Rec*, const char* begin, const char* end, float width);
	static void DrawStringCB(OGLE_Rec*, const char* begin, const char* end, float x, float y);
	static void DrawSelectionCB(OGLE_Rec*, float rect[4]);
	static const char* WordBreakCB(OGLE_Rec*, const char* begin, const char* end);

private:
	OGLE_Rec* rec;
};

#endif
