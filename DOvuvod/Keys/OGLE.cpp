// The text-editing engine.
//   normalisation, layout (Repaginate), line look-up, hit testing, Up/Down
//   drawing, reveal, keys, mouse, replacing a range, the OGLE class
#include "Keys/OGLE.h"

#include <algorithm>
#include <cmath>

namespace {

// A half-open range of the text; every position in the engine is a byte offset from b.
struct text_range {
	const char* b;
	const char* e;
	int len() const { return int(e - b); }
};

// The pointers come from the host on each call and are not kept, because replacing text can change
// them. A null begin makes the range empty, so len() is 0.
text_range text_of(OGLE_Rec* r)
{
	text_range t{nullptr, nullptr};
	r->cb.GetText(r, &t.b, &t.e);
	if (!t.b) t.e = t.b;
	return t;
}

// Codes 9 to 13 include both line breaks, so a caller that wants only blanks within a line must
// also test is_break.
bool is_white(unsigned char c) { return (c >= 9 && c <= 13) || c == 32; }
bool is_break(unsigned char c) { return c == 13 || c == 10; }

int line_count(OGLE_Rec* r) { return int(r->line_starts.size()); }

// A line ends where the next one starts, so its range includes trailing blanks and its break
// character. The last line ends at len.
int line_end(OGLE_Rec* r, int line, int len)
{
	return line + 1 < line_count(r) ? r->line_starts[line + 1] : len;
}

float measure(OGLE_Rec* r, const text_range& t, int from, int to)
{
	return r->cb.MeasureString(r, t.b + from, t.b + to);
}

}  // namespace

// Puts the ends in order and clamps them to the current text, so callers may set them out of order
// or out of range first. Swapping also flips caret_at_end, which keeps the same end active: start
// 5, end 3 with the caret at the end becomes 3..5 with the caret at the start.
static void OGLE_NormalizeSelectionInternal(OGLE_Rec* r)
{
	if (r->sel_end < r->sel_start) {
		std::swap(r->sel_start, r->sel_end);
		r->caret_at_end = 1 - r->caret_at_end;
	}
	int len = text_of(r).len();
	r->sel_end = std::clamp(r->sel_end, 0, len);
	r->sel_start = std::clamp(r->sel_start, 0, len);
}

// Rebuilds line_starts greedily from the current text and wrap width, then reports the height.
// Entry 0 is always 0, so empty text still has one line. Must run after each text change, since
// drawing and hit testing index the text through line_starts.
static void OGLE_RepaginateInternal(OGLE_Rec* r)
{
	float lb[4];
	r->cb.GetLogicalBounds(r, lb);
	const float wrap = lb[2] - lb[0];
	const text_range t = text_of(r);
	const int len = t.len();
	if (r->line_starts.empty()) r->line_starts.push_back(0);
	r->line_starts[0] = 0;
	size_t lines = 1;
	int pos = 0;
	do {
		const int start = pos;
		float run = 0;
		for (;;) {
			int q = pos;
			while (q < len && is_white(t.b[q]) && !is_break(t.b[q])) ++q;
			// Blanks add to the run but are not tested against the wrap width, so they may hang
			// past the margin instead of starting a line.
			run += measure(r, t, pos, q);
			pos = q;
			if (q == len) break;
			if (is_break(t.b[q])) {
				pos = q + 1;
				break;
			}
			int w_end = int(r->cb.WordBreak(r, t.b + q, t.e) - t.b);
			if (w_end <= q || w_end > len) w_end = q + 1;  // always move on
			run += measure(r, t, q, w_end);
			// pos still sits after the blanks, so the word moves to the next line whole. With one
			// unit per character and wrap 10, "hello world" reaches 11 and the second line starts
			// at 6. If the word opens the line, pos has to be pushed on, or the outer loop would
			// never end.
			if (run > wrap) {
				if (q == start) pos = q + 1;  // a line holds at least one character
				break;
			}
			pos = w_end;
			if (pos == len) break;
		}
		if (pos < len) {
			if (lines < r->line_starts.size())
				r->line_starts[lines] = pos;
			else
				r->line_starts.push_back(pos);
			++lines;
		}
	} while (pos < len);
	// Entries are overwritten in place, so leftovers from a longer earlier layout are cut off
	// here.
	r->line_starts.resize(lines);
	r->cb.SetLogicalHeight(r, float(lines) * r->cb.GetLineHeight(r));
}

static int OGLE_CharPosToLine(OGLE_Rec* r, int offset)
{
	const std::vector<int>& ls = r->line_starts;
	if (ls.empty()) return 0;
	int lo = 0, hi = int(ls.size()) - 1;
	while (lo < hi) {
		// Rounds up because lo = mid must make progress; rounding down with lo 0 and hi 1 would
		// repeat forever.
		int mid = (lo + hi + 1) / 2;
		if (ls[mid] <= offset)
			lo = mid;
		else
			hi = mid - 1;
	}
	return lo;
}

static int OGLE_CoordToCharPos(OGLE_Rec* r, float x, float y)
{
	float lb[4];
	r->cb.GetLogicalBounds(r, lb);
	const text_range t = text_of(r);
	x = std::clamp(x, lb[0], lb[2]);
	const float lh = r->cb.GetLineHeight(r);
	const float f = lh > 0 ? std::floor((lb[3] - y) / lh) : 0.0f;
	if (f < 0) return 0;
	// Compared as floats before the cast, since converting an out-of-range float to int is
	// undefined.
	if (f >= float(line_count(r))) return t.len();
	const int line = int(f);
	const int s = r->line_starts[line];
	return s + r->cb.FitStringFwd(r, t.b + s, t.b + line_end(r, line, t.len()), x - lb[0]);
}

// The first vertical move stores the caret's x in desired_x, and later ones reuse it, so passing
// through a short line does not lose the column. The value -1 means not set. Moving above the
// first line gives 0, below the last the text length.
static int OGLE_CharPosVerticalAdjust(OGLE_Rec* r, int offset, int delta)
{
	const text_range t = text_of(r);
	const int line = OGLE_CharPosToLine(r, offset);
	if (r->desired_x == -1.0f)
		r->desired_x = r->line_starts.empty() ? 0.0f : measure(r, t, r->line_starts[line], offset);
	const int target = line + delta;
	if (target < 0) return 0;
	if (target >= line_count(r)) return t.len();
	const int s = r->line_starts[target];
	return s + r->cb.FitStringFwd(r, t.b + s, t.b + line_end(r, target, t.len()), r->desired_x);
}

// Copies the callback table but calls nothing in it. line_starts stays empty until the first
// Repaginate, and until then drawing and revealing do nothing.
OGLE_Rec* OGLE_Create(const OGLE_Callbacks* callbacks, void* ref)
{
	OGLE_Rec* r = new OGLE_Rec;
	r->cb = *callbacks;
	r->ref = ref;
	r->sel_start = r->sel_end = 0;
	r->caret_at_end = 1;
	r->desired_x = -1.0f;
	return r;
}

void OGLE_Destroy(OGLE_Rec* r) { delete r; }

void* OGLE_GetRef(OGLE_Rec* r) { return r->ref; }

void OGLE_GetSelection(OGLE_Rec* r, int* start, int* end)
{
	if (start) *start = r->sel_start;
	if (end) *end = r->sel_end;
}

void OGLE_SetSelection(OGLE_Rec* r, int start, int end)
{
	r->sel_start = start;
	r->sel_end = end;
	OGLE_NormalizeSelectionInternal(r);
}

void OGLE_Repaginate(OGLE_Rec* r) { OGLE_RepaginateInternal(r); }

// The selection highlight of the drawn lines [first, last).
static void draw_selection(OGLE_Rec* r, const text_range& t, const float lb[4], float lh, int first, int last)
{
	for (int i = first; i < last; ++i) {
		const int s = r->line_starts[i], e = line_end(r, i, t.len());
		if (e <= r->sel_start) continue;
		if (s >= r->sel_end) break;
		float rc[4] = {lb[0], lb[3] - (i + 1) * lh, lb[2], lb[3] - i * lh};
		if (s < r->sel_start) {
			rc[0] = lb[0] + measure(r, t, s, r->sel_start);
			if (r->sel_end < e) rc[2] = lb[0] + measure(r, t, s, r->sel_end);
		} else if (e >= r->sel_end) {
			rc[2] = lb[0] + measure(r, t, s, r->sel_end);
		}
		r->cb.DrawSelection(r, rc);
	}
}

void OGLE_Draw(OGLE_Rec* r, int draw_caret)
{
	float vb[4], lb[4];
	r->cb.GetVisibleBounds(r, vb);
	r->cb.GetLogicalBounds(r, lb);
	const text_range t = text_of(r);
	const float lh = r->cb.GetLineHeight(r);
	if (lh <= 0 || r->line_starts.empty()) return;
	const int count = line_count(r);
	// Only lines touching the visible band are drawn: with top 100, line height 10 and a band from
	// 35 to 85, first is 1 and last is 7, exclusive.
	const int first = std::max(0, int(std::floor((lb[3] - vb[3]) / lh)));
	const int last = std::min(count, int(std::ceil((lb[3] - vb[1]) / lh)));

	// Drawn before the strings so that the text lies over the highlight.
	if (r->sel_end > r->sel_start) draw_selection(r, t, lb, lh, first, last);
	for (int i = first; i < last; ++i)
		r->cb.DrawString(r, t.b + r->line_starts[i], t.b + line_end(r, i, t.len()), lb[0],
			lb[3] - (i + 1) * lh);
	if (!draw_caret || r->sel_start != r->sel_end) return;
	const int caret = r->sel_start;
	for (int i = first; i < last; ++i) {
		const int s = r->line_starts[i], e = line_end(r, i, t.len());
		// A caret on a boundary is drawn at the start of the later line. The last line also
		// accepts a caret at its very end, as no line follows.
		if (s > caret || (e <= caret && i != count - 1)) continue;
		const float x = lb[0] + measure(r, t, s, caret);
		float rc[4] = {x, lb[3] - (i + 1) * lh, x, lb[3] - i * lh};
		r->cb.DrawSelection(r, rc);
		break;
	}
}

void OGLE_RevealSelection(OGLE_Rec* r)
{
	if (r->line_starts.empty()) return;
	float vb[4], lb[4];
	r->cb.GetVisibleBounds(r, vb);
	r->cb.GetLogicalBounds(r, lb);
	const text_range t = text_of(r);
	const float lh = r->cb.GetLineHeight(r);
	const int pos = r->caret_at_end ? r->sel_end : r->sel_start;
	const int line = OGLE_CharPosToLine(r, pos);
	const float x = lb[0] + measure(r, t, r->line_starts[line], pos);
	const float y = lb[3] - (line - r->caret_at_end + 1) * lh;
	// Scroll offsets are measured from the left bottom corner of the logical bounds. Each axis
	// moves just far enough to bring the point to the nearer edge, and ScrollTo is skipped when
	// nothing changes.
	const float old[2] = {vb[0] - lb[0], vb[1] - lb[1]};
	float off[2] = {old[0], old[1]};
	if (x < vb[0]) off[0] = x - lb[0];
	if (x > vb[2]) off[0] = x - lb[0] - (vb[2] - vb[0]);
	if (y < vb[1]) off[1] = y - lb[1];
	if (y > vb[3]) off[1] = y - lb[1] - (vb[3] - vb[1]);
	if (off[0] != old[0] || off[1] != old[1]) r->cb.ScrollTo(r, off);
}

// An extending click before the selection moves its start; any other moves its end, so clicking at
// 7 in 5..10 leaves 5..7. The moved end becomes the active one.
void OGLE_Click(OGLE_Rec* r, float x, float y, int extend)
{
	r->desired_x = -1.0f;
	const int pos = OGLE_CoordToCharPos(r, x, y);
	if (!extend) {
		r->sel_start = r->sel_end = pos;
		r->caret_at_end = 1;
	} else if (pos < r->sel_start) {
		r->sel_start = pos;
		r->caret_at_end = 0;
	} else {
		r->sel_end = pos;
		r->caret_at_end = 1;
	}
	OGLE_NormalizeSelectionInternal(r);
	OGLE_RevealSelection(r);
}

// Moves only the active end. When it crosses the other end, normalising swaps them and flips
// caret_at_end, so the next drag still moves the same end.
void OGLE_Drag(OGLE_Rec* r, float x, float y)
{
	r->desired_x = -1.0f;
	const int pos = OGLE_CoordToCharPos(r, x, y);
	(r->caret_at_end ? r->sel_end : r->sel_start) = pos;
	OGLE_NormalizeSelectionInternal(r);
	OGLE_RevealSelection(r);
}

// Left and Right (step -1, +1): the active end with Shift, else the caret or a collapse.
static void move_horizontal(OGLE_Rec* r, int step, int shift)
{
	// The step may leave the text or cross the other end; OGLE_Key normalises afterwards. Without
	// Shift, a selection collapses to the side of the arrow without a further step.
	int& active = r->caret_at_end ? r->sel_end : r->sel_start;
	if (shift)
		active += step;
	else if (r->sel_start == r->sel_end)
		r->sel_start = r->sel_end = r->sel_start + step;
	else if (step < 0)
		r->sel_end = r->sel_start;
	else
		r->sel_start = r->sel_end;
}

// Up and Down (delta -1, +1).
static void move_vertical(OGLE_Rec* r, int delta, int shift)
{
	int& active = r->caret_at_end ? r->sel_end : r->sel_start;
	if (shift)
		active = OGLE_CharPosVerticalAdjust(r, active, delta);
	else if (r->sel_start == r->sel_end)
		r->sel_start = r->sel_end = OGLE_CharPosVerticalAdjust(r, r->sel_start, delta);
	else if (delta < 0)
		r->sel_end = r->sel_start;
	else
		r->sel_start = r->sel_end;
}

void OGLE_Key(OGLE_Rec* r, char c, int shift)
{
	const unsigned char k = (unsigned char)c;
	// Only Up and Down keep the remembered column; any other key makes the next vertical move
	// measure afresh.
	if (k != 30 && k != 31) r->desired_x = -1.0f;
	switch (k) {
	// Deletes the selection, or else the one byte before the caret; at offset 0 with no selection
	// nothing changes. The text must change before the layout, and the layout before the reveal,
	// as each step reads the previous result.
	case 8: {
		bool deleted = false;
		if (r->sel_end > r->sel_start) {
			r->cb.ReplaceText(r, r->sel_start, r->sel_end, nullptr, nullptr);
			r->sel_end = r->sel_start;
			deleted = true;
		} else if (r->sel_start > 0) {
			r->cb.ReplaceText(r, r->sel_start - 1, r->sel_start, nullptr, nullptr);
			r->sel_end = --r->sel_start;
			deleted = true;
		}
		r->caret_at_end = 1;
		if (deleted) {
			OGLE_RepaginateInternal(r);
			OGLE_RevealSelection(r);
		}
		return;
	}
	case 28: move_horizontal(r, -1, shift); break;
	case 29: move_horizontal(r, 1, shift); break;
	case 30: move_vertical(r, -1, shift); break;
	case 31: move_vertical(r, 1, shift); break;
	default:
		// Keys without an editing action bring control bytes (Delete, Home,
		// End, pages, modified arrows): they must never end up in the text.
		if (k < 32 || k == 127) return;
		// Replaces the selection, or inserts when it is empty. Bytes from 128 up get here because
		// k is unsigned.
		r->cb.ReplaceText(r, r->sel_start, r->sel_end, &c, &c + 1);
		r->sel_end = r->sel_start = r->sel_start + 1;
		r->caret_at_end = 1;
		OGLE_RepaginateInternal(r);
		OGLE_RevealSelection(r);
		return;
	}
	OGLE_NormalizeSelectionInternal(r);
	OGLE_RevealSelection(r);
}

// For edits made by the host rather than by keys; carries the selection along. Replacing 2..4 with
// five characters gives delta 3, so a selection at 6..8 becomes 9..11.
void OGLE_ReplaceText(OGLE_Rec* r, int start, int end, const char* new_begin, const char* new_end)
{
	const int delta = int(new_end - new_begin) - (end - start);
	if (end <= r->sel_start) {
		r->sel_start += delta;
		r->sel_end += delta;
	} else if (start <= r->sel_start) {
		r->sel_end += delta;
		if (r->sel_end < r->sel_start) r->sel_start = r->sel_end = std::max(r->sel_start + delta, start);
	}
	r->cb.ReplaceText(r, start, end, new_begin, new_end);
	OGLE_RepaginateInternal(r);
	// Comes after the replacement because it clamps to the new text length.
	OGLE_NormalizeSelectionInternal(r);
}

//---------------------------------------------------------------------------
// The class form

OGLE::OGLE()
{
	// Entries are matched by position, so their order must follow the fields of OGLE_Callbacks.
	// The table may be local because OGLE_Create copies it.
	const OGLE_Callbacks table = {GetVisibleBoundsCB, GetLogicalBoundsCB, SetLogicalHeightCB, ScrollToCB,
		GetTextCB, ReplaceTextCB, GetLineHeightCB, MeasureStringCB, FitStringFwdCB, FitStringRevCB,
		DrawStringCB, DrawSelectionCB, WordBreakCB};
	rec = OGLE_Create(&table, this);
}

OGLE::~OGLE() { OGLE_Destroy(rec); }

// Relies on the constructor having passed this as ref; every callback below finds its object this
// way.
static OGLE* self(OGLE_Rec* r) { return static_cast<OGLE*>(r->ref); }

void OGLE::GetVisibleBoundsCB(OGLE_Rec* r, float b[4]) { self(r)->GetVisibleBounds(b); }
void OGLE::GetLogicalBoundsCB(OGLE_Rec* r, float b[4]) { self(r)->GetLogicalBounds(b); }
void OGLE::SetLogicalHeightCB(OGLE_Rec* r, float h) { self(r)->SetLogicalHeight(h); }
void OGLE::ScrollToCB(OGLE_Rec* r, float o[2]) { self(r)->ScrollTo(o); }
void OGLE::GetTextCB(OGLE_Rec* r, const char** b, const char** e) { self(r)->GetText(b, e); }
// Both nb and ne are null when Backspace deletes.
void OGLE::ReplaceTextCB(OGLE_Rec* r, int s, int e, const char* nb, const char* ne)
{
	self(r)->ReplaceText(s, e, nb, ne);
}
float OGLE::GetLineHeightCB(OGLE_Rec* r) { return self(r)->GetLineHeight(); }
float OGLE::MeasureStringCB(OGLE_Rec* r, const char* b, const char* e) { return self(r)->MeasureString(b, e); }
int OGLE::FitStringFwdCB(OGLE_Rec* r, const char* b, const char* e, float w) { return self(r)->FitStringFwd(b, e, w); }
int OGLE::FitStringRevCB(OGLE_Rec* r, const char* b, const char* e, float w) { return self(r)->FitStringRev(b, e, w); }
void OGLE::DrawStringCB(OGLE_Rec* r, const char* b, const char* e, float x, float y)
{
	self(r)->DrawString(b, e, x, y);
}
void OGLE::DrawSelectionCB(OGLE_Rec* r, float rc[4]) { self(r)->DrawSelection(rc); }
const char* OGLE::WordBreakCB(OGLE_Rec* r, const char* b, const char* e) { return self(r)->WordBreak(b, e); }

void OGLE::GetSelection(int* start, int* end) { OGLE_GetSelection(rec, start, end); }
void OGLE::SetSelection(int start, int end) { OGLE_SetSelection(rec, start, end); }
void OGLE::Draw(int draw_caret) { OGLE_Draw(rec, draw_caret); }
void OGLE::RevealSelection() { OGLE_RevealSelection(rec); }
void OGLE::Click(float x, float y, int extend) { OGLE_Click(rec, x, y, extend); }
void OGLE::Drag(float x, float y) { OGLE_Drag(rec, x, y); }
void OGLE::Key(char c, int shift) { OGLE_Key(rec, c, shift); }
void OGLE::Repaginate() { OGLE_Repaginate(rec); }
// Goes through the engine, which calls ReplaceText back and then updates layout and selection.
// Calling ReplaceText directly would leave both out of date.
void OGLE::DoReplaceText(int start, int end, const char* nb, const char* ne) { OGLE_ReplaceText(rec, start, end, nb, ne); }
