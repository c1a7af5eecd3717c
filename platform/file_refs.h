// Our file references, catalog look-ups, framework bundles and process
// launching, in the shapes the file layer expects of the Mac services.
//
// An FSRef holds the canonical absolute path of an existing object; a final
// symbolic link stays the link itself (it is never followed). Folder ids and
// volume numbers are handed out here, so an FSSpec can be turned back into a
// path. The root folder has id 2 and its parent id 1, as on the Mac.
#ifndef PLATFORM_FILE_REFS_H
#define PLATFORM_FILE_REFS_H

#include <cstdint>
#include <string>
#include <vector>

// Result codes of this layer: the File Manager's numbers, which error_str knows.
enum {
	fref_paramErr  = -50,
	fref_ioErr     = -36,
	fref_bdNamErr  = -37,
	fref_fnfErr    = -43,
	fref_permErr   = -54,
	fref_dirNFErr  = -120
};

struct FSRef {
	char path[4096];
};

struct FSSpec {
	int16_t       vRefNum;
	int32_t       parID;
	unsigned char name[256]; // length byte, then the name
};

struct HFSUniStr255 {
	uint16_t length;
	uint16_t unicode[255];
};

struct FSCatalogInfo {
	int16_t  volume;
	uint32_t parentDirID; // 1 for a volume's root folder
	uint32_t nodeID;
};

struct fref_bundle;
typedef fref_bundle* CFBundleRef;

// The reference of an existing object (checked without following a final link).
int FSPathMakeRef(const char* path, FSRef* ref);
// The absolute path of a reference into buf of size bytes.
int FSRefMakePath(const FSRef* ref, char* buf, uint32_t size);
// Any output may be null: catalog info, the object's name, its parent's reference.
int FSGetCatalogInfo(const FSRef* ref, FSCatalogInfo* info, HFSUniStr255* name, FSRef* parent);
// The reference of a spec's object, which must exist.
int FSpMakeFSRef(const FSSpec* spec, FSRef* ref);

// The folder that holds the system's shared libraries (our Frameworks folder).
int fref_frameworks_folder(FSRef* folder);
// The library file that stands for a framework bundle in that folder.
int fref_locate_bundle(const FSRef* folder, const char* name, std::string& file);
CFBundleRef CFBundleCreate(const std::string& file);
bool CFBundleLoadExecutable(CFBundleRef bundle);
void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, const char* name);
void CFRelease(CFBundleRef bundle);

// The executable inside an application bundle folder (X.app/Contents/MacOS/X);
// false when path is not such a bundle.
bool fref_bundle_executable(const std::string& path, std::string& exe);
// Starts path with the argument vector args (args[0] is the program name),
// without a shell. 0 when the program is running (its id in *child), else
// errno, also when the program could not be run.
int fref_spawn(const std::string& path, const std::vector<std::string>& args, int* child = nullptr);

#endif
