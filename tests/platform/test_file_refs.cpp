// Our file references and process launching on Linux.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file_refs.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

// Checks that file references name the same entry when made from a path, read through catalog info
// or rebuilt from a folder id and a name, and that launching hands arguments over unchanged. A
// path goes into an FSRef, whose volume and parent id can fill an FSSpec that leads back to an
// equal path. Links in the folder part are resolved, but a link as the last component stays
// itself. Failures are expected as specific error codes.
TEST(FileRefs, RefOfALinkIsTheLinkItself)
{
	TempDir dir;
	dir.write("target.txt", "x");
	ASSERT_EQ(symlink("target.txt", (dir.path() + "link").c_str()), 0);
	FSRef ref;
	ASSERT_EQ(FSPathMakeRef((dir.path() + "link").c_str(), &ref), 0);
	EXPECT_EQ(std::string(ref.path), real_path_of(dir.path()) + "/link");
}

TEST(FileRefs, CatalogInfoOfTheRootEndsTheWalk)
{
	FSRef root;
	ASSERT_EQ(FSPathMakeRef("/", &root), 0);
	FSCatalogInfo info;
	HFSUniStr255 name;
	ASSERT_EQ(FSGetCatalogInfo(&root, &info, &name, nullptr), 0);
	// Parent id 1 with an empty name marks the top, so a caller climbing from parent to parent can
	// stop here.
	EXPECT_EQ(info.parentDirID, 1u);
	EXPECT_EQ(name.length, 0);
}

TEST(FileRefs, FolderIdsLeadBackToTheirFolder)
{
	TempDir dir;
	dir.write("a/b.txt", "x");
	FSRef ref, parent;
	ASSERT_EQ(FSPathMakeRef((dir.path() + "a/b.txt").c_str(), &ref), 0);
	FSCatalogInfo info;
	ASSERT_EQ(FSGetCatalogInfo(&ref, &info, nullptr, &parent), 0);
	EXPECT_EQ(std::string(parent.path), real_path_of(dir.path() + "a"));

	FSSpec spec = {};
	spec.vRefNum = info.volume;
	spec.parID = (int32_t)info.parentDirID;
	// The name is a Pascal string: byte 0 holds the length, 5 for "b.txt", and the text follows
	// without needing a terminator.
	spec.name[0] = 5;
	memcpy(spec.name + 1, "b.txt", 5);
	FSRef again;
	ASSERT_EQ(FSpMakeFSRef(&spec, &again), 0);
	EXPECT_STREQ(again.path, ref.path);

	// Volume and name stay valid, so the error comes from the folder id alone.
	spec.parID = 999999;
	EXPECT_EQ(FSpMakeFSRef(&spec, &again), fref_dirNFErr);
}

TEST(FileRefs, ShortPathBufferIsRefused)
{
	FSRef ref;
	ASSERT_EQ(FSPathMakeRef("/tmp", &ref), 0);
	// "/tmp" takes 5 bytes with its terminator; with only 3 the call must fail rather than return
	// a cut path.
	char small[3];
	EXPECT_EQ(FSRefMakePath(&ref, small, sizeof small), fref_bdNamErr);
}

// ---- launching ----------------------------------------------------------------------------

TEST(Spawn, ArgumentsReachTheProgramVerbatimWithoutAShell)
{
	TempDir dir;
	std::string out = dir.path() + "args.txt";
	std::string prog = dir.path() + "prog";
	// The script ends each argument with a bar, so a split or expanded argument would change the
	// output. "$@" leaves out the program's own name, the first item passed.
	dir.write("prog", "#!/bin/sh\nprintf '%s|' \"$@\" > '" + out + "'\n");
	ASSERT_EQ(chmod(prog.c_str(), 0755), 0);

	int child = 0;
	ASSERT_EQ(fref_spawn(prog, { prog, "-path", "a b; $(touch x) `y`" }, &child), 0);
	int status = 0;
	// The output file is complete only once the child has ended, so it is reaped before the file
	// is read.
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	EXPECT_EQ(read_file_text(out), "-path|a b; $(touch x) `y`|");
	EXPECT_NE(access((dir.path() + "x").c_str(), F_OK), 0);
}

TEST(Spawn, ProgramThatCannotRunGivesItsErrno)
{
	TempDir dir;
	dir.write("plain.txt", "text");
	// The exec failure comes back as the call's own result, with no child to wait for.
	EXPECT_EQ(fref_spawn(dir.path() + "missing", { "missing" }), ENOENT);
	EXPECT_EQ(fref_spawn(dir.path() + "plain.txt", { "plain.txt" }), EACCES);
}

TEST(BundleExecutable, AppFolderGivesItsExecutable)
{
	TempDir dir;
	dir.write("Tool.app/Contents/MacOS/Tool", "x");
	dir.mkdirs("Empty.app");
	std::string exe;
	ASSERT_TRUE(fref_bundle_executable(dir.path() + "Tool.app", exe));
	EXPECT_EQ(exe, dir.path() + "Tool.app/Contents/MacOS/Tool");
	EXPECT_FALSE(fref_bundle_executable(dir.path() + "Empty.app", exe));
	// A path to the executable itself is no app folder, so it is refused too.
	EXPECT_FALSE(fref_bundle_executable(dir.path() + "Tool.app/Contents/MacOS/Tool", exe));
}
