// Zip archives: what we write is read correctly by zipinfo and Python's
// zipfile, what they write is unpacked by us, and hostile archives are
// refused without a byte written outside the target folder.
#include "Files/io_utils.h"
#include "Files/io_zip.h"
#include "GenC/hl_globals.h"
#include "UTL/UTL_md5.h"
#include "platform/fs.h"
#include "platform/xattr.h"
#include "support/file_checks.h"
#include "support/temp_dir.h"
#include "support/zip_fields.h"
#include "support/file_text.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/stop_file_work.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace {

// Runs a Python script with its arguments; returns its output.
std::string python(const TempDir& tmp, const std::string& script,
                   const std::string& args, int* status = nullptr)
{
	std::string file = tmp.path() + "script.py";
	write_file(file, script);
	std::string out;
	int st = run_sh("python3 " + sh_quote(file) + " " + args + " 2>&1", &out);
	if (status)
		*status = st;
	return out;
}

// Builds archives from lists of entries given as Python literals:
// (name, data bytes, external attributes); one Python run for them all.
void make_zips(const TempDir& tmp, const std::vector<std::pair<std::string, std::string>>& zips)
{
	std::string script =
	    "import sys, zipfile, struct\n"
	    "def ad(fork, finder=bytes(32)):\n"
	    "    return struct.pack('>II16xHIIIIII', 0x51607, 0x20000, 2, 9, 50, 32, 2, 82,"
	    " len(fork)) + finder + fork\n"
	    "def make(path, entries):\n"
	    "    z = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED)\n"
	    "    for name, data, attr in entries:\n"
	    "        i = zipfile.ZipInfo(name, (2020, 5, 17, 10, 30, 40))\n"
	    "        i.external_attr = attr\n"
	    "        i.create_system = 3\n"
	    "        z.writestr(i, data, zipfile.ZIP_DEFLATED)\n"
	    "    z.close()\n";
	for (const auto& z : zips)
		script += "make(" + sh_quote(z.first) + ", [" + z.second + "])\n";
	int st = 0;
	std::string out = python(tmp, script, "", &st);
	ASSERT_EQ(st, 0) << out;
}

void make_zip(const TempDir& tmp, const std::string& zip, const std::string& entries)
{
	make_zips(tmp, {{zip, entries}});
}

mode_t file_mode(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

std::string link_target(const std::string& path)
{
	char buf[4096];
	ssize_t n = readlink(path.c_str(), buf, sizeof(buf));
	return n < 0 ? std::string() : std::string(buf, (size_t)n);
}

mode_t default_mode()
{
	mode_t m = umask(0);
	umask(m);
	return 0666 & ~m;
}

struct ZipRoundTrip : ::testing::Test {
	TempDir tmp;
	std::string src, out;
	void SetUp() override
	{
		src = tmp.path() + "src/";
		out = tmp.path() + "out/";
		mkdir(src.c_str(), 0755);
		mkdir(out.c_str(), 0755);
	}
};

} // namespace

// A regular file keeps its name, mode and date through zipinfo and Python.
TEST_F(ZipRoundTrip, RegularFileIsReadByIndependentReaders)
{
	std::string file = src + "cockpit data.txt";
	write_file(file, std::string(5000, 'x') + "end");
	chmod(file.c_str(), 0640);
	struct timeval tv[2] = {{1600000000, 0}, {1600000000, 0}};
	utimes(file.c_str(), tv);

	ASSERT_EQ(file_to_zip(file, tmp.path() + "a.zip"), 0);

	std::string info;
	ASSERT_EQ(run_sh("zipinfo " + sh_quote(tmp.path() + "a.zip"), &info), 0);
	EXPECT_NE(info.find("-rw-r-----"), std::string::npos) << info;
	EXPECT_NE(info.find("unx"), std::string::npos) << info;
	EXPECT_NE(info.find("cockpit data.txt"), std::string::npos) << info;
	EXPECT_NE(info.find("1 file"), std::string::npos) << info;

	std::string py = python(tmp,
	                        "import sys, zipfile, time\n"
	                        "z = zipfile.ZipFile(sys.argv[1])\n"
	                        "for i in z.infolist():\n"
	                        "    print(i.filename, i.compress_type, oct(i.external_attr >> 16),"
	                        " len(z.read(i)), i.comment == b'', len(i.extra))\n"
	                        "t = time.localtime(1600000000)\n"
	                        "print(z.infolist()[0].date_time == (t.tm_year, t.tm_mon, t.tm_mday,"
	                        " t.tm_hour, t.tm_min, t.tm_sec - t.tm_sec % 2))\n",
	                        sh_quote(tmp.path() + "a.zip"));
	EXPECT_EQ(py, "cockpit data.txt 8 0o100640 5003 True 0\nTrue\n");

	ASSERT_EQ(zip_to_file(tmp.path() + "a.zip", out, nullptr, 0), 0);
	EXPECT_EQ(read_file_text(out + "cockpit data.txt"), read_file_text(file));
	EXPECT_EQ(file_mode(out + "cockpit data.txt") & 07777, 0640u);
	struct stat st;
	ASSERT_EQ(stat((out + "cockpit data.txt").c_str(), &st), 0);
	EXPECT_LE(labs((long)st.st_mtime - 1600000000L), 2L);
}

// A link is packed stored, with the link attributes and its target as data,
// and comes back as a link even over an existing file.
TEST_F(ZipRoundTrip, LinkIsPackedAsLink)
{
	ASSERT_EQ(symlink("Versions/A/Lib", (src + "Lib").c_str()), 0);
	ASSERT_EQ(file_to_zip(src + "Lib", tmp.path() + "l.zip"), 0);

	std::string info;
	run_sh("zipinfo " + sh_quote(tmp.path() + "l.zip"), &info);
	EXPECT_NE(info.find("lrwxr-xr-x"), std::string::npos) << info;
	std::string py = python(tmp,
	                        "import sys, zipfile\n"
	                        "z = zipfile.ZipFile(sys.argv[1])\n"
	                        "for i in z.infolist():\n"
	                        "    print(i.filename, i.compress_type, hex(i.external_attr),"
	                        " z.read(i).decode())\n",
	                        sh_quote(tmp.path() + "l.zip"));
	EXPECT_EQ(py, "Lib 0 0xa1ed0000 Versions/A/Lib\n");

	write_file(out + "Lib", "an old file");
	ASSERT_EQ(zip_to_file(tmp.path() + "l.zip", out, nullptr, 0), 0);
	EXPECT_TRUE(S_ISLNK(file_mode(out + "Lib")));
	EXPECT_EQ(link_target(out + "Lib"), "Versions/A/Lib");
}

// A long link target travels whole.
TEST_F(ZipRoundTrip, LongLinkTargetTravelsWhole)
{
	std::string target;
	for (int i = 0; i < 60; ++i)
		target += "folder" + std::to_string(i) + "/";
	target += "file";
	ASSERT_GT(target.size(), 499u);
	ASSERT_EQ(symlink(target.c_str(), (src + "deep").c_str()), 0);
	ASSERT_EQ(file_to_zip(src + "deep", tmp.path() + "d.zip"), 0);
	ASSERT_EQ(zip_to_file(tmp.path() + "d.zip", out, nullptr, 0), 0);
	EXPECT_EQ(link_target(out + "deep"), target);
}

// A fork travels as an AppleDouble entry of the exact layout and comes back
// as the file's attributes.
TEST_F(ZipRoundTrip, ResourceForkTravelsAsAppleDouble)
{
	std::string file = src + "Plugin";
	write_file(file, "data fork");
	unsigned char finder[XATTR_finder_info_size] = {'A', 'P', 'P', 'L', 'z', 'n', 'l', 'm',
	                                                0x01, 0x00, 0x00, 0x10, 0x00, 0x20};
	if (XATTR_write_fork(file, "resource bytes") != 0)
		GTEST_SKIP() << "no user extended attributes here";
	ASSERT_EQ(XATTR_write_finder_info(file, finder), 0);

	ASSERT_EQ(file_to_zip(file, tmp.path() + "f.zip"), 0);
	std::string py = python(tmp,
	                        "import sys, zipfile, struct\n"
	                        "z = zipfile.ZipFile(sys.argv[1])\n"
	                        "print([i.filename for i in z.infolist()])\n"
	                        "i = z.infolist()[1]\n"
	                        "d = z.read(i)\n"
	                        "print(i.compress_type, i.external_attr, len(d))\n"
	                        "print(struct.unpack('>II16xHIIIIII', d[:50]))\n"
	                        "print(d[50:58], d[58:64].hex(), d[64:82].hex(), d[82:])\n",
	                        sh_quote(tmp.path() + "f.zip"));
	EXPECT_EQ(py,
	          "['Plugin', '__MACOSX/._Plugin']\n"
	          "8 0 96\n"
	          "(333319, 131072, 2, 9, 50, 32, 2, 82, 14)\n"
	          "b'APPLznlm' 010000100020 000000000000000000000000000000000000 b'resource bytes'\n");

	ASSERT_EQ(zip_to_file(tmp.path() + "f.zip", out, nullptr, 0), 0);
	EXPECT_EQ(read_file_text(out + "Plugin"), "data fork");
	EXPECT_FALSE(entry_exists(out + "__MACOSX"));
	std::string fork;
	unsigned char back[XATTR_finder_info_size];
	EXPECT_EQ(XATTR_read_fork(out + "Plugin", fork), 0);
	EXPECT_EQ(fork, "resource bytes");
	EXPECT_EQ(XATTR_read_finder_info(out + "Plugin", back), 0);
	EXPECT_EQ(memcmp(back, finder, 16), 0);
}

// An empty fork writes no AppleDouble entry; a name with "._" inside gets
// its own fork back.
TEST_F(ZipRoundTrip, EmptyForkAndDottedNames)
{
	write_file(src + "plain", "p");
	if (XATTR_write_fork(src + "plain", "") != 0)
		GTEST_SKIP() << "no user extended attributes here";
	ASSERT_EQ(file_to_zip(src + "plain", tmp.path() + "p.zip"), 0);
	std::string info;
	run_sh("zipinfo -1 " + sh_quote(tmp.path() + "p.zip"), &info);
	EXPECT_EQ(info, "plain\n");

	write_file(src + "a._b", "ab");
	ASSERT_EQ(XATTR_write_fork(src + "a._b", "fork of a._b"), 0);
	ASSERT_EQ(file_to_zip(src + "a._b", tmp.path() + "ab.zip"), 0);
	ASSERT_EQ(zip_to_file(tmp.path() + "ab.zip", out, nullptr, 0), 0);
	std::string fork;
	EXPECT_EQ(XATTR_read_fork(out + "a._b", fork), 0);
	EXPECT_EQ(fork, "fork of a._b");
	EXPECT_EQ(tree_of(out), "./a._b\n");
}

// A fork the file system will not keep is dropped: the file still arrives.
TEST_F(ZipRoundTrip, ForkTheFileSystemRefusesIsDropped)
{
	make_zip(tmp, tmp.path() + "big.zip",
	         "('Big', b'data', 0o100644 << 16),"
	         "('__MACOSX/._Big', ad(bytes(1000000)), 0)");
	ASSERT_EQ(zip_to_file(tmp.path() + "big.zip", out, nullptr, 0), 0);
	EXPECT_EQ(read_file_text(out + "Big"), "data");
}

// Archives made by Info-ZIP (links kept as links) and by Python unpack with
// their folders, modes and links.
TEST_F(ZipRoundTrip, ArchivesOfOtherToolsUnpack)
{
	mkdir((src + "Resources").c_str(), 0755);
	write_file(src + "Resources/a.txt", "alpha");
	chmod((src + "Resources/a.txt").c_str(), 0600);
	write_file(src + "run.sh", "#!/bin/sh\n");
	chmod((src + "run.sh").c_str(), 0755);
	symlink("Resources/a.txt", (src + "alias").c_str());
	ASSERT_EQ(run_sh("cd " + sh_quote(src) + " && zip -qry ../infozip.zip Resources run.sh alias"),
	          0);
	ASSERT_EQ(zip_to_file(tmp.path() + "infozip.zip", out, nullptr, 0), 0);
	EXPECT_EQ(tree_of(out), "./Resources\n./Resources/a.txt\n./alias\n./run.sh\n");
	EXPECT_EQ(read_file_text(out + "Resources/a.txt"), "alpha");
	EXPECT_EQ(file_mode(out + "Resources/a.txt") & 0777, 0600u);
	EXPECT_EQ(file_mode(out + "run.sh") & 0777, 0755u);
	EXPECT_EQ(link_target(out + "alias"), "Resources/a.txt");

	// Without attributes: default permissions and the current time; with DOS
	// attributes only: default permissions and the stored time.
	std::string py = python(tmp,
	                        "import sys, zipfile\n"
	                        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
	                        "z.writestr(zipfile.ZipInfo('plain.txt', (1990, 1, 1, 0, 0, 0)), 'p')\n"
	                        "z.filelist[-1].external_attr = 0\n"
	                        "z.writestr(zipfile.ZipInfo('dos.txt', (1990, 1, 1, 0, 0, 0)), 'd')\n"
	                        "z.filelist[-1].external_attr = 0x20\n"
	                        "z.close()\n",
	                        sh_quote(tmp.path() + "py.zip"));
	ASSERT_EQ(py, "");
	std::string first;
	ASSERT_EQ(zip_to_file(tmp.path() + "py.zip", out, &first, 0), 0);
	EXPECT_EQ(first, "plain.txt");
	EXPECT_EQ(file_mode(out + "plain.txt") & 0777, default_mode());
	EXPECT_EQ(file_mode(out + "dos.txt") & 0777, default_mode());
	struct stat st;
	stat((out + "plain.txt").c_str(), &st);
	EXPECT_GT(st.st_mtime, 1600000000L); // now, not 1990
	stat((out + "dos.txt").c_str(), &st);
	EXPECT_LT(st.st_mtime, 700000000L); // 1990
}

// Zip64 fields on small files (Info-ZIP's -fz, Python's force_zip64, and
// what any writer does for a file over 4 GB) are read like the plain ones.
TEST_F(ZipRoundTrip, ArchivesWithZip64FieldsUnpack)
{
	std::string text;
	for (int i = 0; i < 20000; ++i)
		text += "line " + std::to_string(i) + "\n"; // deflated, several blocks
	write_file(src + "big.txt", text);
	write_file(src + "small.txt", "tiny");
	chmod((src + "small.txt").c_str(), 0600);
	ASSERT_EQ(run_sh("cd " + sh_quote(src) + " && zip -q -fz ../fz.zip big.txt small.txt"), 0);
	std::string py = python(tmp,
	                        "import sys, zipfile\n"
	                        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
	                        "for name, data in (('big.txt', open(sys.argv[2], 'rb').read()),"
	                        " ('small.txt', b'tiny')):\n"
	                        "    i = zipfile.ZipInfo(name, (2020, 5, 17, 10, 30, 40))\n"
	                        "    i.external_attr = 0o100640 << 16\n"
	                        "    i.create_system = 3\n"
	                        "    i.compress_type = zipfile.ZIP_DEFLATED\n"
	                        "    with z.open(i, 'w', force_zip64=True) as f:\n"
	                        "        f.write(data)\n"
	                        "z.close()\n",
	                        sh_quote(tmp.path() + "py64.zip") + " " + sh_quote(src + "big.txt"));
	ASSERT_EQ(py, "");

	struct {
		const char* zip;
		mode_t small_mode;
	} cases[] = {{"fz.zip", 0600}, {"py64.zip", 0640}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.zip);
		std::string into = tmp.path() + "out_" + c.zip + "/";
		mkdir(into.c_str(), 0755);
		ASSERT_EQ(zip_to_file(tmp.path() + c.zip, into, nullptr, 0), 0);
		EXPECT_EQ(read_file_text(into + "big.txt"), text);
		EXPECT_EQ(read_file_text(into + "small.txt"), "tiny");
		EXPECT_EQ(file_mode(into + "small.txt") & 0777, c.small_mode);
		// Each way of reading an archive: from disk, and held in memory.
		std::string held = read_file_text(tmp.path() + c.zip);
		std::string_view view(held);
		std::string into2 = tmp.path() + "mem_" + c.zip + "/";
		mkdir(into2.c_str(), 0755);
		ASSERT_EQ(zip_to_file(tmp.path() + c.zip, into2, nullptr, 0, "", nullptr, &view), 0);
		EXPECT_EQ(read_file_text(into2 + "big.txt"), text);
	}

	// A stored Zip64 entry whose bytes changed is still found damaged.
	std::string bytes = read_file_text(tmp.path() + "fz.zip");
	size_t at = bytes.find("tiny");
	ASSERT_NE(at, std::string::npos);
	bytes[at] = 'T';
	write_file(tmp.path() + "bad.zip", bytes);
	int r = zip_to_file(tmp.path() + "bad.zip", tmp.path() + "out/", nullptr, 0);
	EXPECT_TRUE(zip_result_is_damage(r)) << r;
	EXPECT_FALSE(entry_exists(tmp.path() + "out/small.txt"));
}

// Archives whose sizes follow the data (data descriptors, as writers that
// stream write them) and Zip64 ones unpack whole, within a bound, as a
// listing's archive is: their records share no data.
TEST_F(ZipRoundTrip, ArchivesOfStreamingWritersUnpackWithinABound)
{
	std::string text;
	for (int i = 0; i < 20000; ++i)
		text += "FILE line " + std::to_string(i) + "\n";
	write_file(src + "directory.txt", text);
	write_file(src + "readme.txt", "read me");
	const char* const py_pipe = "python3 -c 'import sys, zipfile\n"
	                            "z = zipfile.ZipFile(sys.stdout.buffer, \"w\", zipfile.ZIP_DEFLATED)\n"
	                            "z.write(\"directory.txt\"); z.write(\"readme.txt\"); z.close()'";
	struct {
		const char* what;
		std::string command; // run in src/, writing ../z.zip
	} cases[] = {
	    {"Info-ZIP to a pipe", "zip -q - directory.txt readme.txt | cat > ../z.zip"},
	    {"Info-ZIP with Zip64 fields", "zip -q -fz ../z.zip directory.txt readme.txt"},
	    {"bsdtar", "bsdtar --format zip -cf ../z.zip directory.txt readme.txt"},
	    {"jar", "jar cfM ../z.zip directory.txt readme.txt"},
	    {"Python to a pipe", std::string(py_pipe) + " | cat > ../z.zip"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		unlink((tmp.path() + "z.zip").c_str());
		ASSERT_EQ(run_sh("cd " + sh_quote(src) + " && " + c.command), 0);
		std::string into = tmp.path() + "out_" + std::to_string(&c - cases) + "/";
		mkdir(into.c_str(), 0755);
		EXPECT_EQ(zip_to_file_bounded(tmp.path() + "z.zip", into, 1 << 20), 0);
		EXPECT_EQ(read_file_text(into + "directory.txt"), text);
		EXPECT_EQ(read_file_text(into + "readme.txt"), "read me");
	}
}

// A file over 4 GB is packed with Zip64 fields in both headers: unzip tests
// it and it comes back byte for byte. It writes 4.4 GB and takes a minute or
// more, so it runs only with ZNT_HUGE_FILES set.
TEST_F(ZipRoundTrip, FileOver4GBTravelsAsZip64)
{
	if (!getenv("ZNT_HUGE_FILES"))
		GTEST_SKIP() << "set ZNT_HUGE_FILES to pack and unpack a 4.4 GB file";
	std::string file = src + "huge.bin";
	ASSERT_EQ(run_sh("truncate -s 4400M " + sh_quote(file) + " && printf end >> " + sh_quote(file)), 0);
	ASSERT_EQ(file_to_zip(file, tmp.path() + "h.zip"), 0);
	std::string tested;
	EXPECT_EQ(run_sh("unzip -t " + sh_quote(tmp.path() + "h.zip"), &tested), 0) << tested;
	ASSERT_EQ(zip_to_file(tmp.path() + "h.zip", out, nullptr, 0), 0);
	EXPECT_EQ(run_sh("cmp " + sh_quote(file) + " " + sh_quote(out + "huge.bin")), 0);
}

// A file whose packed data pass 4 GiB puts its fork entry's local header
// there, and the fork entry's record leaves that offset to its Zip64 field:
// unzip tests the archive and it comes back byte for byte, fork included.
// Random bytes, which do not pack smaller, since a sparse file packs to a
// few megabytes; it writes about 14 GB and takes several minutes, so it
// runs only with ZNT_HUGE_FILES set.
TEST_F(ZipRoundTrip, FileOver4GBWithAForkTravelsAsZip64)
{
	if (!getenv("ZNT_HUGE_FILES"))
		GTEST_SKIP() << "set ZNT_HUGE_FILES to pack and unpack a 4.4 GB file with a fork";
	std::string file = src + "huge.bin", zip = tmp.path() + "h.zip";
	ASSERT_EQ(run_sh("head -c 4400M /dev/urandom > " + sh_quote(file)), 0);
	if (XATTR_write_fork(file, "resource bytes") != 0)
		GTEST_SKIP() << "no user extended attributes here";
	ASSERT_EQ(file_to_zip(file, zip), 0);
	std::string tested;
	EXPECT_EQ(run_sh("unzip -t " + sh_quote(zip), &tested), 0) << tested;
	std::string where = python(tmp,
	                           "import sys, zipfile\n"
	                           "print(zipfile.ZipFile(sys.argv[1]).getinfo('__MACOSX/._huge.bin').header_offset > 2**32)\n",
	                           sh_quote(zip));
	EXPECT_EQ(where, "True\n");
	ASSERT_EQ(zip_to_file(zip, out, nullptr, 0), 0);
	EXPECT_EQ(run_sh("cmp " + sh_quote(file) + " " + sh_quote(out + "huge.bin")), 0);
	std::string fork;
	EXPECT_EQ(XATTR_read_fork(out + "huge.bin", fork), 0);
	EXPECT_EQ(fork, "resource bytes");
}

// Entry modes are kept within the user's umask: a mirror cannot make a file
// writable by group or others (nor setuid) where the user does not allow it.
TEST_F(ZipRoundTrip, EntryModesStayWithinTheUmask)
{
	const struct {
		const char* name;
		mode_t packed;
	} files[] = {{"all.sh", 0777}, {"shared.txt", 0666}, {"own.txt", 0640}, {"setuid", 04755}};
	std::string names;
	for (const auto& f : files) {
		write_file(src + f.name, "x");
		ASSERT_EQ(chmod((src + f.name).c_str(), f.packed), 0);
		names += std::string(" ") + f.name;
	}
	ASSERT_EQ(run_sh("cd " + sh_quote(src) + " && zip -q ../modes.zip" + names), 0);
	const struct {
		mode_t umask;
		mode_t installed[4]; // in the order of files
	} cases[] = {
	    {022, {0755, 0644, 0640, 0755}}, {027, {0750, 0640, 0640, 0750}}, {077, {0700, 0600, 0600, 0700}},
	    {002, {0775, 0664, 0640, 0755}}, {000, {0777, 0666, 0640, 0755}},
	};
	mode_t saved = umask(022);
	for (const auto& c : cases) {
		char trace[16];
		snprintf(trace, sizeof trace, "umask %03o", (unsigned)c.umask);
		SCOPED_TRACE(trace);
		umask(c.umask);
		ASSERT_EQ(zip_to_file(tmp.path() + "modes.zip", out, nullptr, 0), 0);
		for (size_t i = 0; i < 4; ++i)
			EXPECT_EQ(file_mode(out + files[i].name) & 07777, c.installed[i]) << files[i].name;
	}
	umask(saved);
}

// Folder entries make folders (an existing one is fine); "__MACOSX/" and an
// AppleDouble entry ahead of its file are passed over.
TEST_F(ZipRoundTrip, FolderEntriesAndEarlyAppleDouble)
{
	mkdir((out + "Existing").c_str(), 0755);
	make_zip(tmp, tmp.path() + "d.zip",
	         "('Resources/', b'', 0o40755 << 16), ('Existing/', b'', 0o40755 << 16),"
	         "('__MACOSX/', b'', 0),"
	         "('__MACOSX/._x', ad(b'fork'), 0),"
	         "('x', b'xdata', 0o100644 << 16)");
	ASSERT_EQ(zip_to_file(tmp.path() + "d.zip", out, nullptr, 0), 0);
	EXPECT_EQ(tree_of(out), "./Existing\n./Resources\n./x\n");
}

namespace {

struct HostileCase {
	const char* what;
	const char* entries; // Python literals: the hostile entry comes after a good one
	int code;
};

const HostileCase k_hostile[] = {
    {"parent climb", "('good', b'g', 0), ('../evil', b'e', 0)", kErrZipRead},
    {"deep climb", "('good', b'g', 0), ('sub/../../evil', b'e', 0)", kErrZipRead},
    {"absolute name", "('good', b'g', 0), ('/tmp/evil', b'e', 0)", kErrZipRead},
    {"dot component", "('good', b'g', 0), ('./evil', b'e', 0)", kErrZipRead},
    {"empty component", "('good', b'g', 0), ('a//evil', b'e', 0)", kErrZipRead},
    {"link climbing out", "('good', b'g', 0), ('up', b'../outside', 0o120777 << 16)", kErrZipRead},
    {"link deep climb", "('good', b'g', 0), ('up', b'a/../../x', 0o120777 << 16)", kErrZipRead},
    {"absolute link", "('good', b'g', 0), ('pw', b'/etc/passwd', 0o120777 << 16)", kErrZipRead},
    {"bare __MACOSX entry", "('good', b'g', 0), ('__MACOSX', b'x', 0)", kErrBadForkHeader},
};

} // namespace

// Nothing of a hostile archive is written, inside or outside the folder.
TEST(ZipHostile, RefusedWithNothingWritten)
{
	TempDir zips;
	std::vector<std::pair<std::string, std::string>> list;
	for (const HostileCase& c : k_hostile)
		list.push_back({zips.path() + std::to_string(list.size()) + ".zip", c.entries});
	make_zips(zips, list);
	for (size_t i = 0; i < list.size(); ++i) {
		const HostileCase& c = k_hostile[i];
		TempDir tmp;
		std::string out = tmp.path() + "a/b/";
		run_sh("mkdir -p " + sh_quote(out));
		EXPECT_EQ(zip_to_file(list[i].first, out, nullptr, 0), c.code) << c.what;
		EXPECT_EQ(tree_of(tmp.path()), "./a\n./a/b\n") << c.what;
		EXPECT_FALSE(entry_exists("/tmp/evil")) << c.what;
	}
}

// A link may point anywhere inside the root it is given, but not past it.
TEST(ZipHostile, LinkTargetsAreMeasuredFromTheRoot)
{
	TempDir tmp;
	std::string root = tmp.path() + "dest/";
	std::string out = root + "Resources/plugins/";
	run_sh("mkdir -p " + sh_quote(out));
	make_zip(tmp, tmp.path() + "in.zip", "('up', b'../../Output', 0o120755 << 16)");
	make_zip(tmp, tmp.path() + "out.zip", "('up2', b'../../../x', 0o120755 << 16)");
	EXPECT_EQ(zip_to_file(tmp.path() + "in.zip", out, nullptr, 0, root), 0);
	EXPECT_EQ(link_target(out + "up"), "../../Output");
	EXPECT_EQ(zip_to_file(tmp.path() + "out.zip", out, nullptr, 0, root), kErrZipRead);
	EXPECT_FALSE(entry_exists(out + "up2"));
	// Without a root the folder itself is the limit.
	EXPECT_EQ(zip_to_file(tmp.path() + "in.zip", out, nullptr, 0), kErrZipRead);
}

// A symbolic link standing where a folder should be is never written through
// when it leads outside; the code says so rather than blaming the archive.
TEST(ZipHostile, NeverWritesThroughALinkedFolder)
{
	TempDir tmp;
	std::string out = tmp.path() + "dest/";
	run_sh("mkdir -p " + sh_quote(out) + " " + sh_quote(tmp.path() + "elsewhere"));
	ASSERT_EQ(symlink((tmp.path() + "elsewhere").c_str(), (out + "sub").c_str()), 0);
	make_zip(tmp, tmp.path() + "s.zip", "('sub/x', b'x', 0o100644 << 16)");
	EXPECT_EQ(zip_to_file(tmp.path() + "s.zip", out, nullptr, 0), kErrLinkedFolder);
	EXPECT_EQ(tree_of(tmp.path() + "elsewhere"), "");
	std::string link;
	EXPECT_TRUE(path_has_link_folder(out, out + "sub/x", &link));
	EXPECT_EQ(link, out + "sub");
}

// With real folders remembered, a folder this program removes or renames is
// looked at again: a link that then stands in its place (made here by hand)
// is never written through.
TEST(ZipHostile, ARememberedFolderThisProgramRemovesIsLookedAtAgain)
{
	const struct {
		const char* what;
		int (*set_aside)(const std::string& out);
	} cases[] = {
	    {"emptied and removed", [](const std::string& out) {
		     int r = delete_file(out + "sub/a");
		     return r ? r : delete_file(out + "sub/");
	     }},
	    {"removed with what it holds", [](const std::string& out) { return delete_tree(out + "sub"); }},
	    {"removed with its parent", [](const std::string& out) { return delete_tree(out); }},
	    {"renamed", [](const std::string& out) { return rename_file(out, "sub", "old"); }},
	};
	struct Forget {
		~Forget() { remember_real_folders(false); }
	} forget;
	TempDir zips;
	make_zip(zips, zips.path() + "s.zip", "('sub/a', b'a', 0o100644 << 16)");
	for (const auto& c : cases) {
		TempDir tmp;
		std::string out = tmp.path() + "dest/";
		tmp.mkdirs("dest/sub");
		tmp.mkdirs("elsewhere");
		remember_real_folders(true);
		ASSERT_EQ(zip_to_file(zips.path() + "s.zip", out, nullptr, 0), 0) << c.what; // sub seen real
		ASSERT_EQ(c.set_aside(out), 0) << c.what;
		tmp.mkdirs("dest");
		ASSERT_EQ(symlink((tmp.path() + "elsewhere").c_str(), (out + "sub").c_str()), 0) << c.what;

		EXPECT_EQ(zip_to_file(zips.path() + "s.zip", out, nullptr, 0), kErrLinkedFolder) << c.what;
		EXPECT_EQ(tree_of(tmp.path() + "elsewhere"), "") << c.what;
	}
}

// A link standing where the file should be is replaced, not followed.
TEST(ZipHostile, LinkAtTheTargetIsReplaced)
{
	TempDir tmp;
	std::string out = tmp.path() + "dest/";
	mkdir(out.c_str(), 0755);
	write_file(tmp.path() + "victim", "untouched");
	ASSERT_EQ(symlink((tmp.path() + "victim").c_str(), (out + "f").c_str()), 0);
	make_zip(tmp, tmp.path() + "f.zip", "('f', b'new', 0o100644 << 16)");
	ASSERT_EQ(zip_to_file(tmp.path() + "f.zip", out, nullptr, 0), 0);
	EXPECT_EQ(read_file_text(tmp.path() + "victim"), "untouched");
	EXPECT_FALSE(S_ISLNK(file_mode(out + "f")));
	EXPECT_EQ(read_file_text(out + "f"), "new");
}

namespace {

struct AppleDoubleCase {
	const char* what;
	const char* data; // the AppleDouble entry's data, a Python expression
};

// Header: magic, version, 16 zero bytes; then the descriptor count and the
// descriptors (id, offset, length).
const AppleDoubleCase k_bad_apple_double[] = {
    {"shorter than its header", "bytes.fromhex('0005160700020000')"},
    {"wrong magic", "struct.pack('>II16xH', 0x51600, 0x20000, 0)"},
    {"descriptor past the end", "struct.pack('>II16xH', 0x51607, 0x20000, 1) + b'\\x09'"},
    {"many descriptors, few bytes", "struct.pack('>II16xH', 0x51607, 0x20000, 0x7fff)"},
    {"fork past the end", "struct.pack('>II16xHIII', 0x51607, 0x20000, 1, 2, 38, 100) + b'f'"},
    {"finder info past the end", "struct.pack('>II16xHIII', 0x51607, 0x20000, 1, 9, 4095, 32)"},
    {"offset and length wrap", "struct.pack('>II16xHIII', 0x51607, 0x20000, 1, 2, 0xffffffff, 2)"},
    // Found by fuzz_zip: our layout with a fork length of all ones, and bytes of no layout.
    {"fork length of all ones", "ad(b'fork')[:46] + b'\\xff' * 4 + ad(b'fork')[50:]"},
    {"no AppleDouble data at all",
     "bytes.fromhex('0000070014001000b80b00000000000014000070655f696e666f4500000000edc13101000000c2a0655f"
     "696e666f4500000000edc13101000000c2a0f54f6d0d0fa00000807703504b01022d032d0000002e00c0')"},
};

} // namespace

// Damaged AppleDouble data is refused with 20012, never read past its end,
// before anything is written: the old data file stays as it was, unpacked
// whole from a file or as a download from memory.
TEST(ZipHostile, DamagedAppleDoubleIsRefused)
{
	TempDir zips;
	std::vector<std::pair<std::string, std::string>> list;
	for (const AppleDoubleCase& c : k_bad_apple_double)
		list.push_back({zips.path() + std::to_string(list.size()) + ".zip",
		                std::string("('x', b'x', 0o100644 << 16), ('__MACOSX/._x', ") + c.data +
		                    ", 0)"});
	make_zips(zips, list);
	for (size_t i = 0; i < list.size(); ++i) {
		const AppleDoubleCase& c = k_bad_apple_double[i];
		TempDir tmp;
		std::string out = tmp.path() + "out/";
		tmp.write("out/x", "old copy");
		EXPECT_EQ(zip_to_file(list[i].first, out, nullptr, 0), kErrBadForkHeader) << c.what;
		EXPECT_EQ(read_file_text(out + "x"), "old copy") << c.what;
		std::string bytes = read_file_text(list[i].first);
		std::string_view view(bytes);
		zip_expect want{"x", md5_of_text("x")};
		EXPECT_EQ(zip_to_file(list[i].first, out, nullptr, 0, "", &want, &view), kErrBadForkHeader) << c.what;
		EXPECT_EQ(read_file_text(out + "x"), "old copy") << c.what << ", from memory";
		EXPECT_EQ(tree_of(out), "./x\n") << c.what;
	}
}

// A truncated or damaged archive fails; the old file keeps its content and
// no temporary file is left behind.
TEST(ZipHostile, DamagedDataKeepsTheOldFile)
{
	TempDir tmp;
	std::string out = tmp.path() + "out/";
	mkdir(out.c_str(), 0755);
	std::string big;
	for (int i = 0; i < 200000; ++i)
		big += std::to_string(i * 7919 % 1000003);
	write_file(tmp.path() + "payload", big);
	ASSERT_EQ(run_sh("cd " + sh_quote(tmp.path()) + " && zip -q good.zip payload"), 0);
	std::string zip = read_file_text(tmp.path() + "good.zip");

	// Flip bytes inside the deflated data: the checksum or the inflater objects.
	std::string damaged = zip;
	for (size_t i = 2000; i < 2100; ++i)
		damaged[i] = (char)(damaged[i] ^ 0x5a);
	write_file(tmp.path() + "damaged.zip", damaged);
	// Cut the archive short: the central directory is gone.
	write_file(tmp.path() + "short.zip", zip.substr(0, zip.size() / 2));

	for (const char* name : {"damaged.zip", "short.zip"}) {
		write_file(out + "payload", "old copy");
		int r = zip_to_file(tmp.path() + name, out, nullptr, 0);
		EXPECT_NE(r, 0) << name;
		EXPECT_EQ(read_file_text(out + "payload"), "old copy") << name;
		EXPECT_EQ(tree_of(out), "./payload\n") << name;
	}
	EXPECT_EQ(zip_to_file(tmp.path() + "missing.zip", out, nullptr, 0), kErrZipOpen);
}

// Small entries are inflated whole and large ones in pieces: both give the
// same verdicts on a wrong checksum or a size that does not match the data,
// and keep the old file.
TEST(ZipHostile, WrongChecksumOrSizeGivesTheSameCodeAtAnySize)
{
	TempDir tmp;
	std::string out = tmp.path() + "out/";
	mkdir(out.c_str(), 0755);
	// Writes one archive per case; the CRC (header offsets 14 and 16) or the
	// unpacked size (22 and 24) is moved by delta in both headers.
	python(tmp,
	       "import io, sys, zipfile, random, struct\n"
	       "r = random.Random(5)\n"
	       "for size in (102400, 12 << 20):\n"
	       "    z = io.BytesIO()\n"
	       "    with zipfile.ZipFile(z, 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as w:\n"
	       "        w.writestr('payload', r.randbytes(4096) * (size // 4096))\n"
	       "    for case, off, delta in (('sound', 0, 0), ('crc', 0, 1), ('short', 8, -1), ('long', 8, 1)):\n"
	       "        b = bytearray(z.getvalue())\n"
	       "        for at in (14 + off, b.rfind(b'PK\\x01\\x02') + 16 + off):\n"
	       "            struct.pack_into('<I', b, at, (struct.unpack_from('<I', b, at)[0] + delta) % 2**32)\n"
	       "        open(sys.argv[1] + '%s_%d.zip' % (case, size), 'wb').write(b)\n",
	       sh_quote(tmp.path()));
	const size_t small = 102400, large = 12 << 20;
	struct {
		const char* archive;
		size_t size;
		int code;
	} cases[] = {
	    {"sound_102400.zip", small, 0},          {"sound_12582912.zip", large, 0},
	    {"crc_102400.zip", small, UNZ_CRCERROR}, {"crc_12582912.zip", large, UNZ_CRCERROR},
	    {"short_102400.zip", small, kErrZipRead}, {"short_12582912.zip", large, kErrZipRead},
	    {"long_102400.zip", small, kErrZipRead},  {"long_12582912.zip", large, kErrZipRead},
	};
	for (const auto& c : cases) {
		write_file(out + "payload", "old copy");
		EXPECT_EQ(zip_to_file(tmp.path() + c.archive, out, nullptr, 0), c.code) << c.archive;
		std::string now = read_file_text(out + "payload");
		if (c.code == 0)
			EXPECT_EQ(now.size(), c.size) << c.archive;
		else
			EXPECT_EQ(now, "old copy") << c.archive;
		EXPECT_EQ(tree_of(out), "./payload\n") << c.archive;
	}
}

// An archive without entries is no archive to us: it fails and writes nothing.
TEST(ZipHostile, EmptyArchiveFails)
{
	TempDir tmp;
	std::string out = tmp.path() + "out/";
	mkdir(out.c_str(), 0755);
	make_zip(tmp, tmp.path() + "e.zip", "");
	EXPECT_EQ(zip_to_file(tmp.path() + "e.zip", out, nullptr, 0), kErrZipOpen);
	EXPECT_EQ(tree_of(out), "");
}

namespace {

// Python that rewrites an archive: records(b) gives its central records as
// (name, bytes); with_records(b, recs) puts recs in their place; renamed and
// moved change a record's name or local header offset; data_at is where a
// record's data begin; nested() makes an archive whose entry 'inner' lies
// inside the stored data of 'outer'; overlap() one whose entry 'b' has its
// local header begin on the last data byte of 'a' (a 'P' either way);
// edit(path, change) applies change.
const char* const k_records = R"py(import io, struct, zipfile
def records(b):
    e = b.rfind(b'PK\x05\x06')
    n, size, off = struct.unpack_from('<HII', b, e + 10)
    out, i = [], off
    for _ in range(n):
        nl, xl, cl = struct.unpack_from('<HHH', b, i + 28)
        end = i + 46 + nl + xl + cl
        out.append((bytes(b[i + 46:i + 46 + nl]), bytes(b[i:end])))
        i = end
    return out
def with_records(b, recs):
    e = b.rfind(b'PK\x05\x06')
    off, = struct.unpack_from('<I', b, e + 16)
    cd = b''.join(recs)
    tail = bytearray(b[e:])
    struct.pack_into('<HHII', tail, 8, len(recs), len(recs), len(cd), off)
    return bytes(b[:off]) + cd + bytes(tail)
def renamed(rec, name):
    nl, = struct.unpack_from('<H', rec, 28)
    r = bytearray(rec[:46])
    struct.pack_into('<H', r, 28, len(name))
    return bytes(r) + name + rec[46 + nl:]
def moved(rec, offset):
    r = bytearray(rec)
    struct.pack_into('<I', r, 42, offset)
    return bytes(r)
def data_at(b, rec):
    loc, = struct.unpack_from('<I', rec, 42)
    nl, xl = struct.unpack_from('<HH', b, loc + 26)
    return loc + 30 + nl + xl
def nested():
    inner = io.BytesIO()
    with zipfile.ZipFile(inner, 'w') as z:
        z.writestr('inner', b'i' * 100)
    ib = inner.getvalue()
    outer = io.BytesIO()
    with zipfile.ZipFile(outer, 'w') as z:
        z.writestr('good', b'g')
        z.writestr('outer', ib[:ib.find(b'PK\x01\x02')])
    ob = outer.getvalue()
    recs = [r for _, r in records(ob)]
    return with_records(ob, recs + [moved(records(ib)[0][1], data_at(ob, recs[1]))])
def overlap():
    z = io.BytesIO()
    with zipfile.ZipFile(z, 'w') as w:
        w.writestr('good', b'g')
        w.writestr('a', b'a' * 100 + b'P')
        w.writestr('b', b'b' * 100)
    b = z.getvalue()
    recs = [r for _, r in records(b)]
    loc, = struct.unpack_from('<I', recs[2], 42)
    e = b.rfind(b'PK\x05\x06')
    off, = struct.unpack_from('<I', b, e + 16)
    tail = bytearray(b[e:])
    struct.pack_into('<I', tail, 16, off - 1)
    return b[:loc - 1] + b[loc:off] + b''.join(recs[:2] + [moved(recs[2], loc - 1)]) + bytes(tail)
def repeat(b, i, times):
    return with_records(b, [r for _, r in records(b)] + [records(b)[i][1]] * times)
def edit(path, change):
    b = open(path, 'rb').read()
    open(path, 'wb').write(change(b))
)py";

struct EditedCase {
	const char* what;
	const char* entries; // Python literals, as for make_zips
	const char* change;  // a Python function of the archive's bytes
	uint64_t bound;      // for zip_to_file_bounded; 0: zip_to_file
	int code;
	const char* tree;    // the output folder afterwards
};

// Builds each case's archive (0.zip, 1.zip ... in zips) and applies its change.
template <size_t N>
std::vector<std::string> make_edited(const TempDir& zips, const EditedCase (&cases)[N])
{
	std::vector<std::pair<std::string, std::string>> list;
	std::string edits = k_records;
	for (const EditedCase& c : cases) {
		std::string path = zips.path() + std::to_string(list.size()) + ".zip";
		list.push_back({path, c.entries});
		edits += "edit(" + sh_quote(path) + ", " + c.change + ")\n";
	}
	make_zips(zips, list);
	int st = 0;
	std::string out = python(zips, edits, "", &st);
	EXPECT_EQ(st, 0) << out;
	std::vector<std::string> paths;
	for (const auto& z : list)
		paths.push_back(z.first);
	return paths;
}

template <size_t N>
void unpack_edited(const EditedCase (&cases)[N])
{
	TempDir zips;
	std::vector<std::string> paths = make_edited(zips, cases);
	for (size_t i = 0; i < N; ++i) {
		const EditedCase& c = cases[i];
		TempDir tmp;
		std::string out = tmp.path() + "a/b/";
		run_sh("mkdir -p " + sh_quote(out));
		int r = c.bound ? zip_to_file_bounded(paths[i], out, c.bound) : zip_to_file(paths[i], out, nullptr, 0);
		EXPECT_EQ(r, c.code) << c.what;
		EXPECT_EQ(zip_result_is_damage(r), c.code != 0) << c.what;
		EXPECT_EQ(tree_of(out), c.tree) << c.what;
		EXPECT_EQ(tree_of(tmp.path()).find("./a\n./a/b\n"), 0u) << c.what;
	}
}

// Records that share their data, as "overlapping" archives that unpack a
// small run of bytes many times over do, and local headers that name
// another entry than their central record: refused before anything is
// written, as unzip and libarchive refuse them.
const EditedCase k_shared[] = {
    {"one record repeated over its entry", "('good', b'g', 0), ('directory.txt', b'I' * 5000, 0o100644 << 16)",
     "lambda b: repeat(b, 1, 3)", 0, kErrZipRead, ""},
    {"a second name over another entry's data", "('good', b'g' * 100, 0)",
     "lambda b: with_records(b, [r for _, r in records(b)] + [renamed(records(b)[0][1], b'evil')])", 0,
     kErrZipRead, ""},
    {"a local header naming another entry", "('good', b'g', 0), ('evil', b'e', 0)",
     "lambda b: b.replace(b'evil', b'EVIL', 1)", 0, kErrZipRead, ""},
    {"an entry lying inside another's data", "", "lambda b: nested()", 0, kErrZipRead, ""},
    {"a local header on the last byte of the data before", "", "lambda b: overlap()", 0, kErrZipRead, ""},
    {"a sound archive, rewritten the same",
     "('good', b'g', 0), ('sub/', b'', 0o40755 << 16), ('sub/x', b'x' * 5000, 0)",
     "lambda b: with_records(b, [r for _, r in records(b)])", 0, 0, "./good\n./sub\n./sub/x\n"},
};

// An archive unpacked whole within a bound (1 MiB here): the sizes the
// central directory declares are summed first, so nothing is written when
// they pass it, however the bytes are shared out.
const EditedCase k_bounded[] = {
    {"an entry declaring more than the bound", "('directory.txt', b'I', 0), ('zeros', bytes((1 << 20) + 1), 0)",
     "lambda b: b", 1 << 20, kErrZipRead, ""},
    {"entries summing past the bound",
     "('directory.txt', b'I', 0), ('a', bytes(600 << 10), 0), ('b', bytes(600 << 10), 0)", "lambda b: b", 1 << 20,
     kErrZipRead, ""},
    {"records sharing one run of zeros", "('directory.txt', b'I', 0), ('zeros', bytes(512 << 10), 0)",
     "lambda b: repeat(b, 1, 3)", 1 << 20, kErrZipRead, ""},
    {"entries up to the bound", "('directory.txt', b'I', 0), ('a', bytes((1 << 20) - 1), 0)", "lambda b: b",
     1 << 20, 0, "./a\n./directory.txt\n"},
};

} // namespace

TEST(ZipHostile, RecordsThatShareOrMisnameTheirDataAreRefused)
{
	unpack_edited(k_shared);
}

TEST(ZipHostile, AnArchiveUnpackedWithinABoundWritesNothingPastIt)
{
	unpack_edited(k_bounded);
}


// With an expected entry: it must be there, with that signature, or the old
// file stays and nothing else is written either.
TEST(ZipExpect, OnlyTheReleasedCopyTakesThePlace)
{
	TempDir tmp;
	std::string out = tmp.path() + "out/";
	mkdir(out.c_str(), 0755);
	make_zips(tmp, {{tmp.path() + "good.zip", "('a.txt', b'released', 0o100644 << 16)"},
	                {tmp.path() + "other.zip", "('b.txt', b'released', 0o100644 << 16)"},
	                {tmp.path() + "link.zip", "('a.txt', b'target', 0o120755 << 16)"}});
	write_file(out + "a.txt", "old copy");
	zip_expect want{"a.txt", md5_of_text("released")};
	zip_expect other{"a.txt", md5_of_text("something else")};

	EXPECT_EQ(zip_to_file(tmp.path() + "good.zip", out, nullptr, 0, "", &other), kErrZipNotExpected);
	EXPECT_EQ(read_file_text(out + "a.txt"), "old copy");
	EXPECT_EQ(zip_to_file(tmp.path() + "other.zip", out, nullptr, 0, "", &want), kErrZipNotExpected);
	EXPECT_EQ(tree_of(out), "./a.txt\n");
	EXPECT_EQ(zip_to_file(tmp.path() + "link.zip", out, nullptr, 0, "", &want), kErrZipNotExpected);
	EXPECT_EQ(read_file_text(out + "a.txt"), "old copy");

	EXPECT_EQ(zip_to_file(tmp.path() + "good.zip", out, nullptr, 0, "", &want), 0);
	EXPECT_EQ(read_file_text(out + "a.txt"), "released");
	zip_expect link{"a.txt", md5_of_text("target")};
	EXPECT_EQ(zip_to_file(tmp.path() + "link.zip", out, nullptr, 0, "", &link), 0);
	EXPECT_EQ(link_target(out + "a.txt"), "target");
	EXPECT_EQ(tree_of(out), "./a.txt\n");
}

namespace {

// Python that rewrites the header fields of one entry in both its local
// header and the central directory: lie(path, name, method=, crc=, csize=, usize=).
const char* const k_lie =
    "import struct\n"
    "def lie(path, name, method=None, crc=None, csize=None, usize=None):\n"
    "    b = bytearray(open(path, 'rb').read())\n"
    "    i = b.find(b'PK\\x01\\x02')\n"
    "    while i >= 0:\n"
    "        n, = struct.unpack_from('<H', b, i + 28)\n"
    "        if bytes(b[i + 46:i + 46 + n]) == name.encode():\n"
    "            loc, = struct.unpack_from('<I', b, i + 42)\n"
    "            for v, c, l, f in ((method, 10, 8, '<H'), (crc, 16, 14, '<I'), (csize, 20, 18, '<I'),"
    " (usize, 24, 22, '<I')):\n"
    "                if v is not None:\n"
    "                    struct.pack_into(f, b, i + c, v)\n"
    "                    struct.pack_into(f, b, loc + l, v)\n"
    "        i = b.find(b'PK\\x01\\x02', i + 4)\n"
    "    open(path, 'wb').write(bytes(b))\n";

struct TrustCase {
	const char* what;
	const char* entries; // Python literals, as for make_zips
	const char* lie;     // arguments of lie() after the path, or ""
	int code;
	const char* tree;    // out/ afterwards; f held "old copy" before
	const char* f;       // f's content afterwards
};

// Per-file archives whose expected entry is "f" (at most 1000 bytes).
const TrustCase k_trust[] = {
    {"other entries beside the file", "('other', b'o', 0o100644 << 16), ('f', b'new', 0o100644 << 16),"
     " ('sub/x', b'x', 0o100644 << 16), ('../up', b'u', 0)", "", 0, "./f\n", "new"},
    {"a fork claiming 3 GB", "('f', b'new', 0o100644 << 16), ('__MACOSX/._f', ad(b'fork'), 0)",
     "'__MACOSX/._f', usize=3000000000", kErrZipRead, "./f\n", "old copy"},
    {"a file larger than listed", "('f', b'n' * 5000, 0o100644 << 16)", "", kErrZipNotExpected, "./f\n",
     "old copy"},
    {"a file claiming more than it holds", "('f', b'new', 0o100644 << 16)", "'f', usize=900", kErrZipRead,
     "./f\n", "old copy"},
    {"a bad checksum", "('f', b'new', 0o100644 << 16)", "'f', crc=12345", -105, "./f\n", "old copy"},
    {"an unknown method", "('f', b'new', 0o100644 << 16)", "'f', method=99", kErrZipRead, "./f\n", "old copy"},
    {"a folder where the file should be", "('f/', b'', 0o40755 << 16), ('f/x', b'x', 0o100644 << 16)", "",
     kErrZipNotExpected, "./f\n", "old copy"},
};

} // namespace

// An archive yields its listed file and nothing else; an archive that lies
// about its entries is refused before anything is reserved or written, and
// the old file stays; each refusal counts as damage, to be fetched again.
TEST(ZipTrust, OnlyTheListedFileAndOnlyWhenTheArchiveIsSound)
{
	TempDir zips;
	std::vector<std::pair<std::string, std::string>> list;
	for (const TrustCase& c : k_trust)
		list.push_back({zips.path() + std::to_string(list.size()) + ".zip", c.entries});
	make_zips(zips, list);
	std::string lies = k_lie;
	for (size_t i = 0; i < list.size(); ++i)
		if (*k_trust[i].lie)
			lies += "lie(" + sh_quote(list[i].first) + ", " + k_trust[i].lie + ")\n";
	int st = 0;
	std::string out_text = python(zips, lies, "", &st);
	ASSERT_EQ(st, 0) << out_text;
	for (size_t i = 0; i < list.size(); ++i) {
		const TrustCase& c = k_trust[i];
		TempDir tmp;
		std::string out = tmp.path() + "a/b/";
		run_sh("mkdir -p " + sh_quote(out));
		write_file(out + "f", "old copy");
		const char* data = c.code ? "new" : c.f;
		zip_expect want{"f", md5_of_text(data), 1000};
		int r = zip_to_file(list[i].first, out, nullptr, 0, "", &want);
		EXPECT_EQ(r, c.code) << c.what;
		EXPECT_EQ(zip_result_is_damage(r), c.code != 0) << c.what;
		EXPECT_EQ(tree_of(tmp.path()), std::string("./a\n./a/b\n./a/b/f\n")) << c.what;
		EXPECT_EQ(tree_of(out), c.tree) << c.what;
		EXPECT_EQ(read_file_text(out + "f"), c.f) << c.what;
	}
}

namespace {

struct MethodCase {
	int method;
	const char* what;
	int code;
};

// Stored and deflated entries are all we unpack; the rest are packed for
// real where Python can (bzip2, LZMA), else deflated and labelled so.
const MethodCase k_methods[] = {
    {0, "stored", 0},           {8, "deflated", 0},        {1, "shrunk", kErrZipRead},
    {6, "imploded", kErrZipRead}, {9, "deflate64", kErrZipRead}, {12, "bzip2", kErrZipRead},
    {14, "LZMA", kErrZipRead},  {93, "Zstandard", kErrZipRead}, {95, "xz", kErrZipRead},
    {98, "PPMd", kErrZipRead},  {99, "AES", kErrZipRead},
};

} // namespace

// An entry packed with a method we lack is damage, refused before anything
// is written: unpacked whole from a file (as the listing is) nothing of the
// archive lands, and from memory with the expected file (as a download is)
// the old file stays.
TEST(ZipTrust, OnlyStoredAndDeflatedEntriesAreUnpacked)
{
	TempDir zips;
	// Bytes that do not pack smaller: read raw, their packed form would fill
	// the declared size.
	const std::string data = noise(400, 7);
	zips.write("data", data);
	std::string script = std::string(k_lie) +
	                     "import sys, zipfile\n"
	                     "def packed(path, method):\n"
	                     "    real = method in (0, 8, 12, 14)\n"
	                     "    with zipfile.ZipFile(path, 'w') as z:\n"
	                     "        for name, data in (('good', b'g'), ('f', open(" + sh_quote(zips.path() + "data") +
	                     ", 'rb').read())):\n"
	                     "            i = zipfile.ZipInfo(name, (2020, 5, 17, 10, 30, 40))\n"
	                     "            i.external_attr, i.create_system = 0o100644 << 16, 3\n"
	                     "            z.writestr(i, data, method if real and name == 'f' else 8)\n"
	                     "    if not real:\n"
	                     "        lie(path, 'f', method=method)\n";
	for (const MethodCase& c : k_methods)
		script += "packed(" + sh_quote(zips.path() + std::to_string(c.method) + ".zip") + ", " +
		          std::to_string(c.method) + ")\n";
	int st = 0;
	std::string py_out = python(zips, script, "", &st);
	ASSERT_EQ(st, 0) << py_out;
	for (const MethodCase& c : k_methods) {
		std::string zip = zips.path() + std::to_string(c.method) + ".zip";
		TempDir tmp;
		std::string out = tmp.path() + "a/b/";
		tmp.mkdirs("a/b/");
		int r = zip_to_file_bounded(zip, out, 1 << 20);
		EXPECT_EQ(r, c.code) << c.what;
		EXPECT_EQ(zip_result_is_damage(r), c.code != 0) << c.what;
		EXPECT_EQ(tree_of(tmp.path()), c.code ? "./a\n./a/b\n" : "./a\n./a/b\n./a/b/f\n./a/b/good\n") << c.what;

		TempDir dl;
		std::string dest = dl.path() + "dest/";
		dl.write("dest/f", "old copy");
		std::string bytes = read_file_text(zip);
		std::string_view view(bytes);
		zip_expect want{"f", md5_of_text(data), 1000};
		EXPECT_EQ(zip_to_file(zip, dest, nullptr, 0, "", &want, &view), c.code) << c.what << ", from memory";
		EXPECT_EQ(read_file_text(dest + "f"), c.code ? "old copy" : data) << c.what << ", from memory";
		EXPECT_EQ(tree_of(dl.path()), "./dest\n./dest/f\n") << c.what << ", from memory";
	}
}

namespace {

// Deflated or stored, with its flags in both records. A local header whose
// central record leaves a size to the Zip64 field leaves both to its own, as
// writers do.
zip_field_entry field_entry(const std::string& name, const std::string& data, bool deflate = false,
                            unsigned zip64 = 0, unsigned flag = 0, uint32_t attr = 0100644u << 16)
{
	zip_field_entry e{name, data, deflate ? 8u : 0u, deflate, zip64};
	e.local64 = (zip64 & (z64_usize | z64_csize)) != 0;
	e.central_flag = e.local_flag = flag;
	e.attr = attr;
	return e;
}

// The AppleDouble entry the packer writes for a fork, without Finder information.
std::string apple_double_of(const std::string& fork)
{
	std::string ad("\x00\x05\x16\x07\x00\x02\x00\x00", 8);
	ad += std::string(16, '\0') + std::string("\x00\x02", 2);
	for (uint32_t v : {9u, 50u, 32u, 2u, 82u, (uint32_t)fork.size()})
		for (int i = 3; i >= 0; --i)
			ad += (char)(v >> (8 * i));
	return ad + std::string(32, '\0') + fork;
}

// Whether forks stay on files here (a file system may refuse them).
bool forks_kept(const TempDir& tmp)
{
	std::string probe = tmp.path() + "fork-probe";
	write_file(probe, "p");
	bool kept = XATTR_write_fork(probe, "f") == 0;
	unlink(probe.c_str());
	return kept;
}

struct Zip64Case {
	const char* what;
	unsigned zip64;  // the values f's central record leaves to its Zip64 field
	bool deflate;
	bool fork;       // a fork entry for f follows f, its offset in the Zip64 field
	unsigned local_ones = 0;  // f's local header has a Zip64 field, these sizes all ones (0: as field_entry)
	bool local_short = false; // that field holds only those, not both sizes as it must
};

// Each archive: "lead", then f in its form (and f's fork entry), all in the
// archive's last 16 KiB.
const Zip64Case k_zip64[] = {
    {"sizes only, stored", z64_usize | z64_csize, false, false},
    {"sizes only, deflated", z64_usize | z64_csize, true, false},
    {"sizes and offset, stored", z64_usize | z64_csize | z64_offset, false, false},
    {"sizes and offset, deflated", z64_usize | z64_csize | z64_offset, true, false},
    {"offset only, stored", z64_offset, false, false},
    {"offset only, deflated", z64_offset, true, false},
    {"compressed size and disk", z64_csize | z64_disk, true, false},
    {"every value", z64_usize | z64_csize | z64_offset | z64_disk, false, false},
    {"a fork entry after the data", 0, true, true},
    {"a fork entry after Zip64 sizes", z64_usize | z64_csize, false, true},
    {"a local field of both sizes, the compressed one all ones", 0, true, false, z64_csize},
    {"a local field of both sizes, the uncompressed one all ones", 0, true, false, z64_usize},
    {"a local field of both sizes, the compressed one all ones, central sizes in Zip64", z64_usize | z64_csize,
     true, false, z64_csize},
    {"a local field of the compressed size alone", 0, true, false, z64_csize, true},
    {"a local field of the uncompressed size alone", 0, true, false, z64_usize, true},
};

} // namespace

// A record may leave its sizes, its local header's offset and its disk to
// the Zip64 field, which holds only those, in that order; a local header's
// field holds both sizes, whichever of its own two are all ones (or, as
// some writers make it, only those): each form unpacks whole as the
// listing's archive does (from a file, every entry) and as a download does
// (from memory, over the old file), fork included.
TEST(ZipTrust, EveryZip64FormUnpacksAsListingAndAsDownload)
{
	TempDir tmp;
	bool check_fork = forks_kept(tmp);
	std::string data = noise(3000, 11) + std::string(3000, 'z'); // packs smaller, in part
	for (const Zip64Case& c : k_zip64) {
		std::vector<zip_field_entry> entries = {field_entry("lead", "lead data"), field_entry("f", data, c.deflate, c.zip64)};
		if (c.local_ones) {
			entries[1].local64 = true;
			entries[1].local_ones = c.local_ones;
			entries[1].local_short = c.local_short;
		}
		if (c.fork)
			entries.push_back(field_entry("__MACOSX/._f", apple_double_of("resource"), true, c.zip64 | z64_offset, 0, 0));
		std::string bytes = zip_of_fields(entries);
		ASSERT_LT(bytes.size(), 16384u);
		std::string zip = tmp.path() + "z.zip";
		write_file(zip, bytes);
		std::string tested;
		ASSERT_EQ(run_sh("unzip -t " + sh_quote(zip), &tested), 0) << c.what << "\n" << tested;

		TempDir listing;
		std::string out = listing.path() + "out/";
		listing.mkdirs("out/");
		EXPECT_EQ(zip_to_file_bounded(zip, out, 1 << 20), 0) << c.what;
		EXPECT_EQ(tree_of(out), "./f\n./lead\n") << c.what;
		EXPECT_TRUE(read_file_text(out + "f") == data) << c.what;
		EXPECT_EQ(read_file_text(out + "lead"), "lead data") << c.what;

		TempDir download;
		std::string dest = download.path() + "dest/";
		download.write("dest/f", "old copy");
		std::string_view view(bytes);
		zip_expect want{"f", md5_of_text(data)};
		EXPECT_EQ(zip_to_file(zip, dest, nullptr, 0, "", &want, &view), 0) << c.what << ", download";
		EXPECT_EQ(tree_of(dest), "./f\n") << c.what << ", download";
		EXPECT_TRUE(read_file_text(dest + "f") == data) << c.what << ", download";
		for (const std::string& place : {out, dest}) {
			std::string fork;
			if (c.fork && check_fork) {
				EXPECT_EQ(XATTR_read_fork(place + "f", fork), 0) << c.what << ": " << place;
				EXPECT_EQ(fork, "resource") << c.what << ": " << place;
			}
		}
	}
}

namespace {

struct EncryptedCase {
	std::string what;
	std::string archive; // "lead", then f encrypted
};

} // namespace

// An encrypted entry (flag bit 0, or bit 6 for strong encryption, in either
// of its headers or both) is refused before anything is written, as an
// unknown method is: nothing of the archive lands as the listing's, and a
// download keeps the old file.
TEST(ZipTrust, EncryptedEntriesAreRefusedBeforeAnythingIsWritten)
{
	TempDir tmp;
	const std::string data = "the released data";
	tmp.write("src/lead", "lead data");
	tmp.write("src/f", data);
	ASSERT_EQ(run_sh("cd " + sh_quote(tmp.path() + "src") + " && zip -q ../real.zip lead && zip -q -P secret ../real.zip f"),
	          0);
	std::vector<EncryptedCase> cases;
	for (unsigned flag : {1u, 0x40u, 0x41u})
		for (bool deflate : {false, true})
			cases.push_back({std::string(flag == 1 ? "flag bit 0" : flag == 0x40 ? "flag bit 6" : "flag bits 0 and 6") +
			                     (deflate ? ", deflated" : ", stored"),
			                 zip_of_fields({field_entry("lead", "lead data"), field_entry("f", data, deflate, 0, flag)})});
	for (unsigned flag : {1u, 0x40u})
		for (bool central : {true, false}) {
			zip_field_entry f = field_entry("f", data, true);
			(central ? f.local_flag : f.central_flag) = 0;
			(central ? f.central_flag : f.local_flag) = flag;
			cases.push_back({std::string(flag == 1 ? "flag bit 0" : "flag bit 6") + " in the " +
			                     (central ? "central record" : "local header") + " only",
			                 zip_of_fields({field_entry("lead", "lead data"), f})});
		}
	cases.push_back({"zip -P", read_file_text(tmp.path() + "real.zip")});
	for (const EncryptedCase& c : cases) {
		std::string zip = tmp.path() + "z.zip";
		write_file(zip, c.archive);
		TempDir listing;
		std::string out = listing.path() + "out/";
		listing.mkdirs("out/");
		EXPECT_EQ(zip_to_file_bounded(zip, out, 1 << 20), kErrZipRead) << c.what;
		EXPECT_EQ(tree_of(out), "") << c.what;

		TempDir download;
		std::string dest = download.path() + "dest/";
		download.write("dest/f", "old copy");
		std::string_view view(c.archive);
		zip_expect want{"f", md5_of_text(data)};
		EXPECT_EQ(zip_to_file(zip, dest, nullptr, 0, "", &want, &view), kErrZipRead) << c.what << ", download";
		EXPECT_EQ(tree_of(dest), "./f\n") << c.what << ", download";
		EXPECT_EQ(read_file_text(dest + "f"), "old copy") << c.what << ", download";
	}
}

namespace {

// The listing's way (from a file, every entry, within a bound) and a
// download's (from memory, f expected over an old copy): each gives code;
// a refusal writes nothing and keeps the old copy. bytes hold "lead" and f.
void unpack_both_ways(const std::string& bytes, const std::string& f_data, int code, const std::string& what)
{
	TempDir tmp;
	std::string zip = tmp.path() + "z.zip";
	write_file(zip, bytes);
	std::string out = tmp.path() + "out/";
	tmp.mkdirs("out/");
	int r = zip_to_file_bounded(zip, out, 1 << 20);
	EXPECT_EQ(r, code) << what;
	EXPECT_EQ(zip_result_is_damage(r), code != 0) << what;
	EXPECT_EQ(tree_of(out), code ? "" : "./f\n./lead\n") << what;
	if (!code) {
		EXPECT_TRUE(read_file_text(out + "f") == f_data) << what;
	}

	std::string dest = tmp.path() + "dest/";
	tmp.write("dest/f", "old copy");
	std::string_view view(bytes);
	zip_expect want{"f", md5_of_text(f_data)};
	r = zip_to_file(zip, dest, nullptr, 0, "", &want, &view);
	EXPECT_EQ(r, code) << what << ", download";
	EXPECT_EQ(zip_result_is_damage(r), code != 0) << what << ", download";
	EXPECT_EQ(tree_of(dest), "./f\n") << what << ", download";
	EXPECT_TRUE(read_file_text(dest + "f") == (code ? "old copy" : f_data)) << what << ", download";
}

struct CentralLengthCase {
	const char* what;
	bool tail;            // a third entry, "tail", after f
	size_t record;        // 0 lead, 1 f, 2 tail
	central_length which;
	uint16_t len;
};

// Lengths that make a central record run past the end of the archive.
const CentralLengthCase k_central_lengths[] = {
    {"the extra length of the last record, 400", false, 1, central_extra_len, 400},
    {"the extra length of the first record, 65535", false, 0, central_extra_len, 0xFFFF},
    {"the name length of the last record, 100", false, 1, central_name_len, 100},
    {"the name length of the last record, 400", false, 1, central_name_len, 400},
    {"the comment length of a record before the last, 400", true, 1, central_comment_len, 400},
    {"the comment length of the last record, 400", false, 1, central_comment_len, 400},
};

} // namespace

// A central record whose name, extra field or comment runs past the end of
// the archive is damage to fetch again, from a file as from memory, as
// unzip says too: only a read of the file that fails is an error of its own.
TEST(ZipTrust, ACentralRecordRunningPastTheEndIsDamage)
{
	TempDir tmp;
	const std::string data = noise(2000, 5);
	for (const CentralLengthCase& c : k_central_lengths) {
		std::vector<zip_field_entry> entries = {field_entry("lead", "lead data"), field_entry("f", data, true)};
		if (c.tail)
			entries.push_back(field_entry("tail", "tail data"));
		std::string bytes = zip_of_fields(entries);
		size_t sound_size = bytes.size();
		ASSERT_TRUE(set_central_length(bytes, c.record, c.which, c.len)) << c.what;
		ASSERT_EQ(bytes.size(), sound_size) << c.what;
		std::string zip = tmp.path() + "z.zip";
		write_file(zip, bytes);
		std::string tested;
		EXPECT_NE(run_sh("unzip -t " + sh_quote(zip), &tested), 0) << c.what << "\n" << tested;
		unpack_both_ways(bytes, data, kErrZipRead, c.what);
	}
}

namespace {

struct LocalHeaderCase {
	const char* what;
	size_t field;        // a field of f's local header (from its signature), 0: none
	int bytes;           // the field's size
	uint32_t flip;       // bits changed in it
	bool descriptor;     // f's checksum and sizes after its data (flag bit 3), zeros in its local header
	int code;
	bool local64 = false; // both sizes all ones in the local header, in its 16-byte Zip64 field
};

// Where the local Zip64 field's sizes lie, after the 30 fixed bytes, the name
// "f" and the field's id and length.
constexpr size_t k_local64_usize = 30 + 1 + 4, k_local64_csize = k_local64_usize + 8;

// f deflated; only its local header changed, its central record as written.
const LocalHeaderCase k_local_headers[] = {
    {"as written", 0, 0, 0, false, 0},
    {"another method", 8, 2, 8, false, kErrZipRead},
    {"another checksum", 14, 4, 1, false, kErrZipRead},
    {"another compressed size", 18, 4, 1, false, kErrZipRead},
    {"another uncompressed size", 22, 4, 1, false, kErrZipRead},
    {"flag bit 3: checksum and sizes follow the data", 0, 0, 0, true, 0},
    {"flag bit 3, another method", 8, 2, 8, true, kErrZipRead},
    {"both sizes in a Zip64 field", 0, 0, 0, false, 0, true},
    {"both sizes in a Zip64 field, another uncompressed size there", k_local64_usize, 4, 1, false, kErrZipRead, true},
    {"both sizes in a Zip64 field, another compressed size there", k_local64_csize, 4, 1, false, kErrZipRead, true},
};

} // namespace

// A local header must agree with its central record on the method and,
// unless they follow the data (flag bit 3), on the checksum and both sizes,
// read from its Zip64 field where they are all ones: a disagreement is
// damage, refused before anything is written.
TEST(ZipTrust, TheLocalHeaderMustAgreeWithItsCentralRecord)
{
	const std::string data = noise(2000, 9) + std::string(2000, 'q');
	for (const LocalHeaderCase& c : k_local_headers) {
		zip_field_entry f = field_entry("f", data, true, 0, c.descriptor ? 8 : 0);
		f.descriptor = c.descriptor;
		f.local64 = c.local64;
		std::string bytes = zip_of_fields({field_entry("lead", "lead data"), f});
		size_t local = bytes.find(std::string("PK\3\4", 4), 1);
		ASSERT_EQ(bytes.compare(local + 30, 1, "f"), 0) << c.what;
		for (int i = 0; i < c.bytes; ++i)
			bytes[local + c.field + (size_t)i] ^= (char)(c.flip >> (8 * i));
		unpack_both_ways(bytes, data, c.code, c.what);
	}
}

namespace {

struct StubCase {
	const char* what;
	bool adjusted; // offsets counted from the file's start, as zip -A makes them
	unsigned zip64; // f's central record leaves these to its Zip64 field
};

const StubCase k_stubs[] = {
    {"offsets from the archive's own start", false, 0},
    {"offsets from the file's start (zip -A)", true, 0},
    {"offsets from the archive's own start, f's in its Zip64 field", false, z64_offset},
    {"offsets from the file's start (zip -A), f's in its Zip64 field", true, z64_offset},
};

} // namespace

// A self-extracting archive has a program before the archive; whether its
// offsets count from the archive's own start or were moved to count from
// the file's (zip -A), it unpacks as unzip unpacks it.
TEST(ZipTrust, AnArchiveAfterAStubUnpacks)
{
	TempDir tmp;
	const std::string data = noise(2000, 13) + std::string(2000, 's');
	const std::string stub = "#!/bin/sh\necho 'a self-extracting archive'\nexit 0\n" + noise(300, 3);
	for (const StubCase& c : k_stubs) {
		std::string zip = tmp.path() + "sfx.zip";
		write_file(zip, stub + zip_of_fields({field_entry("lead", "lead data"), field_entry("f", data, true, c.zip64)}));
		if (c.adjusted) {
			ASSERT_EQ(run_sh("zip -q -A " + sh_quote(zip)), 0) << c.what;
		}
		std::string bytes = read_file_text(zip), tested;
		run_sh("unzip -t " + sh_quote(zip), &tested);
		EXPECT_NE(tested.find("No errors detected in compressed data"), std::string::npos) << c.what << "\n" << tested;
		EXPECT_EQ(tested.find("extra bytes at beginning") == std::string::npos, c.adjusted) << c.what << "\n" << tested;
		unpack_both_ways(bytes, data, 0, c.what);
	}
}

// A link is measured where it leads through the links already on disk: a
// chain whose first link stays inside cannot carry a second one out, in
// this run or a later one.
TEST(ZipTrust, ChainedLinksAreFollowedOnDisk)
{
	TempDir tmp;
	std::string root = tmp.path() + "dest/";
	std::string out = root + "a/";
	run_sh("mkdir -p " + sh_quote(out + "deep/er") + " " + sh_quote(tmp.path() + "outside"));
	struct {
		const char* name;
		const char* target;
		int code;
	} runs[] = {
	    {"up", "..", 0},                // dest itself: inside
	    {"x", "up/../..", kErrZipRead}, // through "up" to dest's parent
	    {"y", "up/..", kErrZipRead},    // climbs after a name a later link could change
	    {"z", "up/a/deep", 0},          // through "up" and down again
	    {"in", "deep/er", 0},
	};
	std::vector<std::pair<std::string, std::string>> zips = {
	    {tmp.path() + "l.zip", "('l', b'../../../..', 0o120755 << 16)"},
	    {tmp.path() + "m.zip", "('m', b'../../..', 0o120755 << 16)"}};
	for (const auto& run : runs)
		zips.push_back({tmp.path() + run.name + ".zip",
		                std::string("('") + run.name + "', b'" + run.target + "', 0o120755 << 16)"});
	make_zips(tmp, zips);
	for (const auto& run : runs) {
		EXPECT_EQ(zip_to_file(tmp.path() + run.name + ".zip", out, nullptr, 0, root), run.code) << run.name;
		EXPECT_EQ(entry_exists(out + run.name), run.code == 0) << run.name;
	}
	// A link written below a linked folder climbs from where it really is.
	EXPECT_EQ(zip_to_file(tmp.path() + "l.zip", out + "in/", nullptr, 0, root), kErrZipRead);
	EXPECT_EQ(zip_to_file(tmp.path() + "m.zip", out + "in/", nullptr, 0, root), 0);
	EXPECT_EQ(real_path_of(out + "in/m"), real_path_of(root));
	EXPECT_EQ(tree_of(tmp.path() + "outside"), "");
}

// Unpacking goes into the folders as the disk spells them: an installed
// tree copied from a case-insensitive disk stays one tree.
TEST(ZipTrust, UnpacksIntoTheFoldersAsTheDiskSpellsThem)
{
	TempDir tmp;
	std::string root = tmp.path() + "dest/";
	run_sh("mkdir -p " + sh_quote(root + "RESOURCES/Sub"));
	write_file(root + "RESOURCES/Sub/File.TXT", "old copy");
	make_zip(tmp, tmp.path() + "f.zip", "('file.txt', b'new', 0o100644 << 16)");
	int saved = g_case_sensitive;
	g_case_sensitive = 1;
	zip_expect want{"file.txt", md5_of_text("new")};
	EXPECT_EQ(zip_to_file(tmp.path() + "f.zip", root + "Resources/sub/", nullptr, 0, root, &want), 0);
	EXPECT_EQ(make_folder(root + "resources/SUB/more/"), 0);
	EXPECT_EQ(make_folder(root + "Resources/"), EEXIST);
	write_file(root + "RESOURCES/gone.txt", "x");
	EXPECT_EQ(delete_file(root + "resources/GONE.txt"), 0);
	g_case_sensitive = saved;
	EXPECT_EQ(tree_of(root), "./RESOURCES\n./RESOURCES/Sub\n./RESOURCES/Sub/File.TXT\n./RESOURCES/Sub/more\n");
	EXPECT_EQ(read_file_text(root + "RESOURCES/Sub/File.TXT"), "new");
}

// A disk that fills up while a file is unpacked (here a file-size limit)
// fails with its error; the old file stays and no partial file is left.
TEST(ZipTrust, AFullDiskKeepsTheOldFileAndLeavesNoPartialOne)
{
	TempDir tmp;
	std::string out = tmp.path() + "out/";
	mkdir(out.c_str(), 0755);
	write_file(out + "big", "old copy");
	tmp.write("src/big", noise(300000, 3));
	ASSERT_EQ(file_to_zip(tmp.path() + "src/big", tmp.path() + "big.zip"), 0);
	std::string zip = tmp.path() + "big.zip";
	int status = run_in_child("", [&] {
		signal(SIGXFSZ, SIG_IGN);
		struct rlimit lim = {100000, 100000};
		setrlimit(RLIMIT_FSIZE, &lim);
		int r = zip_to_file(zip, out, nullptr, 0);
		_exit(r == EFBIG ? 0 : 100 + (r & 0x7f));
	}, tmp.path() + "child.txt");
	EXPECT_EQ(status, 0) << read_file_text(tmp.path() + "child.txt");
	EXPECT_EQ(read_file_text(out + "big"), "old copy");
	EXPECT_EQ(tree_of(out), "./big\n");
}

// A stop asked for between the pieces of a file ends its packing there with
// kErrStopped, which is no failure to log; a real failure is logged.
TEST(ZipPack, AStopBetweenPiecesIsReturnedAndNotLoggedAsAFailure)
{
	TempDir tmp;
	tmp.write("src/big", noise(3u << 20, 5)); // three pieces
	StopFileWorkAt stop;
	const struct {
		const char* src;
		int stop_at; // the question answered yes (0: none)
		int result;
		int logged; // "file_to_zip failed" lines
	} rows[] = {
	    {"src/big", 2, kErrStopped, 0},
	    {"src/big", 0, 0, 0},
	    {"src/missing", 0, ENOENT, 1},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(std::string(row.src) + " " + std::to_string(row.stop_at));
		stop.reset(row.stop_at);
		xer.open(tmp.path() + "Log.txt", std::ios::trunc);
		EXPECT_EQ(file_to_zip(tmp.path() + row.src, tmp.path() + "a.zip"), row.result);
		xer.close();
		EXPECT_EQ(count_in(read_file_text(tmp.path() + "Log.txt"), "file_to_zip failed"), row.logged);
		if (row.stop_at) {
			EXPECT_EQ(stop.asked(), row.stop_at); // no piece packed after the stop
		}
		unlink((tmp.path() + "a.zip").c_str());
	}
}

// A new archive written at its own name, by path or by name in folders held
// open: with nothing there it has the very bytes file_to_zip writes (a file,
// a file with a fork, a link); whatever stands there (a file, a link to one,
// a folder) is never written; a failed or stopped one leaves nothing behind.
TEST(ZipPack, ANewArchiveIsMadeOnlyWhereNothingStands)
{
	TempDir tmp;
	tmp.write("src/plain", noise(200, 1));
	tmp.write("src/big", noise(3u << 20, 2)); // three pieces
	tmp.write("src/forked", "data fork");
	bool forks = XATTR_write_fork(tmp.path() + "src/forked", "resource bytes") == 0;
	ASSERT_EQ(symlink("plain", (tmp.path() + "src/link").c_str()), 0);
	tmp.write("elsewhere", "not ours");
	StopFileWorkAt stop;
	const struct {
		const char* src;
		const char* there; // what stands at the archive's name: "", "file", "link" or "folder"
		int stop_at;       // the question answered yes (0: none)
		int result;
	} rows[] = {
	    {"src/plain", "", 0, 0},
	    {"src/forked", "", 0, 0},
	    {"src/link", "", 0, 0},
	    {"src/plain", "file", 0, kErrZipCreate},
	    {"src/plain", "link", 0, kErrZipCreate},
	    {"src/plain", "folder", 0, kErrZipCreate},
	    {"src/big", "", 2, kErrStopped},
	    {"src/missing", "", 0, ENOENT},
	};
	zip_folders held;
	for (zip_folders* folders : {(zip_folders*)nullptr, &held})
	for (const auto& row : rows) {
		SCOPED_TRACE(std::string(row.src) + " over " + row.there + (folders ? ", folders held" : ""));
		const std::string dst = tmp.path() + "new.zip", old = tmp.path() + "old.zip";
		if (std::string(row.there) == "file") {
			write_file(dst, "an earlier archive");
		} else if (std::string(row.there) == "link") {
			ASSERT_EQ(symlink((tmp.path() + "elsewhere").c_str(), dst.c_str()), 0);
		} else if (std::string(row.there) == "folder") {
			ASSERT_EQ(mkdir(dst.c_str(), 0755), 0);
		}
		stop.reset(row.stop_at);
		zip_packed packed, expected;
		EXPECT_EQ(file_to_new_zip(tmp.path() + row.src, dst, &packed, folders), row.result);
		stop.reset(0);
		if (row.result == 0) {
			ASSERT_EQ(file_to_zip(tmp.path() + row.src, old, &expected), 0);
			EXPECT_EQ(read_file_text(dst), read_file_text(old));
			EXPECT_EQ(packed.sig, expected.sig);
			EXPECT_EQ(packed.archive_bytes, expected.archive_bytes);
			if (std::string(row.src) == "src/forked" && forks) {
				EXPECT_EQ(count_in(read_file_text(dst), "__MACOSX/._forked"), 2); // local and central
			}
		} else if (std::string(row.there) == "file") {
			EXPECT_EQ(read_file_text(dst), "an earlier archive");
		} else if (std::string(row.there) == "link") {
			EXPECT_EQ(link_target(dst), tmp.path() + "elsewhere");
			EXPECT_EQ(read_file_text(tmp.path() + "elsewhere"), "not ours");
		} else if (std::string(row.there) == "folder") {
			EXPECT_TRUE(S_ISDIR(file_mode(dst)));
		} else {
			EXPECT_FALSE(entry_exists(dst)) << "a failed archive is removed";
		}
		run_sh("rm -rf " + sh_quote(dst) + " " + sh_quote(old));
	}
}

// With folders held below a root opened by the caller, the archive and its
// source go into and come from that very folder, after it is moved and
// another put at its path, whose folders are never used; a link is packed
// only when the judge takes the text it reads, else nothing is made (EPERM).
TEST(ZipPack, FoldersBelowAnOpenRootAndLinksJudged)
{
	TempDir tmp;
	tmp.write("root/in/a.txt", "a");
	ASSERT_EQ(symlink("a.txt", (tmp.path() + "root/in/ok").c_str()), 0);
	ASSERT_EQ(symlink("/etc/passwd", (tmp.path() + "root/in/out").c_str()), 0);
	const std::string root = tmp.path() + "root/";
	int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(rename(root.substr(0, root.size() - 1).c_str(), (tmp.path() + "moved").c_str()), 0);
	tmp.write("root/in/a.txt", "another folder's");
	std::vector<std::string> asked;
	const zip_link_judge judge = [&](const std::string& target) {
		asked.push_back(target);
		return target[0] != '/';
	};
	{
		zip_folders folders;
		folders.below(root, fd);
		zip_packed packed;
		EXPECT_EQ(file_to_new_zip(root + "in/a.txt", root + "in/a.txt.zip", &packed, &folders, &judge), 0);
		EXPECT_EQ(packed.sig, md5_of_text("a"));
		EXPECT_EQ(file_to_new_zip(root + "in/ok", root + "in/ok.zip", &packed, &folders, &judge), 0);
		EXPECT_TRUE(packed.link);
		EXPECT_EQ(file_to_new_zip(root + "in/out", root + "in/out.zip", &packed, &folders, &judge), EPERM);
		EXPECT_EQ(file_to_new_zip(root + "gone/x", root + "gone/x.zip", &packed, &folders, &judge), ENOENT);
	}
	close(fd);
	EXPECT_EQ(asked, (std::vector<std::string>{"a.txt", "/etc/passwd"}));
	EXPECT_EQ(tree_of(tmp.path() + "moved/"), "./in\n./in/a.txt\n./in/a.txt.zip\n./in/ok\n./in/ok.zip\n./in/out\n");
	EXPECT_EQ(tree_of(root), "./in\n./in/a.txt\n");
}

namespace {

// System calls that fail while an archive is packed; each row's swap sets
// its own and starts the count again.
int g_calls;
ssize_t read_ending_early(int fd, void* buf, size_t n) // the file cut after its first piece
{
	return ++g_calls == 1 ? zfs_system.read(fd, buf, n) : 0;
}
off_t seek_failing(int, off_t, int)
{
	errno = ESPIPE;
	return -1;
}
ssize_t write_half_then_failing(int fd, const void* buf, size_t n)
{
	if (++g_calls == 1)
		return zfs_system.write(fd, buf, n / 2);
	if (g_calls == 2) {
		errno = EIO;
		return -1;
	}
	return zfs_system.write(fd, buf, n); // a failure taken for none would go on
}

struct PackCase {
	const char* what;
	void (*make)(const std::string& src);
	void (*swap)(); // null: the system's calls
	int result;
};

void make_3mb(const std::string& src) { write_file(src, noise(3u << 20, 9)); } // three pieces
void make_pipe(const std::string& src) { mkfifo(src.c_str(), 0644); }
void make_longest_link(const std::string& src)
{
	std::string target;
	while (target.size() < 4095)
		target += "d/";
	target.resize(4094);
	target += "f"; // 4,095 bytes, the most a link holds
	symlink(target.c_str(), src.c_str());
}

} // namespace

// Packing through memory: a file that ends early, a seek, a write or a flush
// that fails gives its error, never an archive taken as good; what is no
// regular file is refused; the longest link target packs whole.
TEST(ZipPack, EveryFailureWhilePackingIsItsResult)
{
	const PackCase rows[] = {
	    {"file cut while packed", make_3mb, [] { g_calls = 0, zfs.read = read_ending_early; }, kErrPackedFileChanged},
	    {"seek fails", make_3mb, [] { zfs.lseek = seek_failing; }, ESPIPE},
	    {"full buffer's flush writes half, then fails", make_3mb,
	     [] { g_calls = 0, zfs.write = write_half_then_failing; }, EIO},
	    {"named pipe", make_pipe, nullptr, kErrFileOpen},
	    {"link with a 4,095-byte target", make_longest_link, nullptr, 0},
	    {"whole file", make_3mb, nullptr, 0},
	};
	for (const PackCase& row : rows) {
		SCOPED_TRACE(row.what);
		TempDir tmp;
		std::string src = tmp.path() + "src";
		row.make(src);
		// A writer on the pipe: no open or read of it can wait for one.
		int writer = S_ISFIFO(file_mode(src)) ? open(src.c_str(), O_RDWR | O_CLOEXEC) : -1;
		if (row.swap)
			row.swap();
		int r = file_to_zip(src, tmp.path() + "a.zip");
		zfs = zfs_system;
		if (writer >= 0)
			close(writer);
		EXPECT_EQ(r, row.result);
		if (r != 0 || row.result != 0)
			continue;
		std::string out = tmp.path() + "out/";
		mkdir(out.c_str(), 0755);
		ASSERT_EQ(zip_to_file(tmp.path() + "a.zip", out, nullptr, 0), 0);
		if (S_ISLNK(file_mode(src)))
			EXPECT_EQ(link_target(out + "src"), link_target(src));
		else
			EXPECT_EQ(read_file_text(out + "src"), read_file_text(src));
	}
}

// A listing is packed whole by libdeflate: Info-ZIP's unzip and our own
// unpacking read it back byte for byte, and it is smaller than zlib's.
TEST(ZipPack, AListingIsPackedWholeAndSmaller)
{
	TempDir tmp;
	std::string text = "I\n900 version\nINSTALLER\n\n";
	for (int i = 0; text.size() < (300u << 10); ++i)
		text += "\nDIR All/Aircraft/d" + std::to_string(i) + "/\nFILE 0 0 900 1 2 " + MD5_of_text(std::to_string(i)) +
		        " f" + std::to_string(i) + ".txt\n";
	write_file(tmp.path() + "directory.txt", text);
	ASSERT_EQ(text_to_new_zip(tmp.path() + "directory.txt", tmp.path() + "whole.zip"), 0);
	ASSERT_EQ(file_to_new_zip(tmp.path() + "directory.txt", tmp.path() + "zlib.zip"), 0);
	EXPECT_LT(read_file_text(tmp.path() + "whole.zip").size(), read_file_text(tmp.path() + "zlib.zip").size());
	std::string out;
	EXPECT_EQ(run_sh("unzip -tq " + sh_quote(tmp.path() + "whole.zip"), &out), 0) << out;
	std::string into = tmp.path() + "out/";
	mkdir(into.c_str(), 0755);
	ASSERT_EQ(zip_to_file(tmp.path() + "whole.zip", into, nullptr, 0), 0);
	EXPECT_EQ(read_file_text(into + "directory.txt"), text);
}

namespace {

// The names of the extended attributes on path itself, one a line.
std::string xattr_names(const std::string& path)
{
	char buf[4096];
	ssize_t n = llistxattr(path.c_str(), buf, sizeof(buf));
	std::string names;
	for (ssize_t i = 0; i < n; i += (ssize_t)strlen(buf + i) + 1)
		names += std::string(buf + i) + "\n";
	return names;
}

// Lets the calling process map at most extra bytes beyond what it has now.
void limit_address_space(size_t extra)
{
	size_t pages = 0;
	FILE* f = fopen("/proc/self/statm", "r");
	if (!f || fscanf(f, "%zu", &pages) != 1)
		_exit(90);
	fclose(f);
	rlim_t most = (rlim_t)(pages * (size_t)sysconf(_SC_PAGESIZE) + extra);
	struct rlimit lim = {most, most};
	if (setrlimit(RLIMIT_AS, &lim) != 0)
		_exit(91);
}

struct ForkNameCase {
	const char* what;
	const char* name; // the AppleDouble entry's name
};

// Each would put the fork on something that is not an entry below the folder.
const ForkNameCase k_fork_names[] = {
    {"the folder's parent", "__MACOSX/._.."},
    {"the folder itself", "__MACOSX/._."},
    {"no name at all", "__MACOSX/._"},
    {"a subfolder's parent", "__MACOSX/sub/._.."},
    {"a subfolder itself", "__MACOSX/sub/._"},
    {"a climb in the folder part", "__MACOSX/sub/../../._x"},
};

} // namespace

// A fork's name passes the confinement of every other entry: an archive
// whose AppleDouble entry would land on the folder, its parent or above is
// refused before anything is written, Finder information and fork included.
TEST(ZipHostile, ForkNamesAreConfinedLikeEntryNames)
{
	TempDir zips;
	std::vector<std::pair<std::string, std::string>> list;
	for (const ForkNameCase& c : k_fork_names)
		list.push_back({zips.path() + std::to_string(list.size()) + ".zip",
		                std::string("('x', b'x', 0o100644 << 16), ('sub/', b'', 0o40755 << 16), ('") + c.name +
		                    "', ad(b'fork', b'TEXTznlm' + bytes(24)), 0)"});
	make_zips(zips, list);
	for (size_t i = 0; i < list.size(); ++i) {
		const ForkNameCase& c = k_fork_names[i];
		TempDir tmp;
		std::string out = tmp.path() + "a/b/";
		tmp.mkdirs("a/b/");
		// The scratch folders take attributes: finding none afterwards means something.
		ASSERT_EQ(lsetxattr(tmp.path().c_str(), "user.probe", "p", 1, 0), 0) << c.what;
		ASSERT_EQ(lremovexattr(tmp.path().c_str(), "user.probe"), 0) << c.what;
		EXPECT_EQ(zip_to_file(list[i].first, out, nullptr, 0), kErrZipRead) << c.what;
		EXPECT_EQ(tree_of(tmp.path()), "./a\n./a/b\n") << c.what;
		for (const std::string& folder : {tmp.path(), tmp.path() + "a/", out})
			EXPECT_EQ(xattr_names(folder), "") << c.what << ": " << folder;
	}
}

namespace {

struct BigForkCase {
	const char* what;
	const char* lie; // arguments of lie() after the path, or ""
	int code;
	int skip_lines;  // log lines that name the fork as skipped
};

// The AppleDouble entry of x holds a fork of 256 MiB of zeros (about 260 kB packed).
const BigForkCase k_big_forks[] = {
    {"a fork of 256 MiB", "", 0, 1},
    {"a fork declaring 4000 bytes that inflates to 256 MiB", "'__MACOSX/._x', usize=4000", UNZ_CRCERROR, 0},
};

} // namespace

// A fork longer than an attribute can hold is never read: the process may
// map only 64 MiB more than it has, the data entry still installs, and the
// log names the fork once; a fork whose declared size lies is inflated no
// further than it declares, and refuses the archive before x is written.
TEST(ZipHostile, OverlongForkIsNeverReadIntoMemory)
{
	TempDir zips;
	std::vector<std::string> list;  // one copy of the zip per case
	make_zip(zips, zips.path() + "big.zip",
	         "('x', b'x data', 0o100644 << 16), ('__MACOSX/._x', ad(bytes(256 << 20)), 0)");
	for (size_t i = 0; i < std::size(k_big_forks); ++i) {
		list.push_back(zips.path() + std::to_string(i) + ".zip");
		ASSERT_TRUE(write_file(list[i], read_file_text(zips.path() + "big.zip")));
	}
	std::string lies = k_lie;
	for (size_t i = 0; i < list.size(); ++i)
		if (*k_big_forks[i].lie)
			lies += "lie(" + sh_quote(list[i]) + ", " + k_big_forks[i].lie + ")\n";
	int st = 0;
	std::string py_out = python(zips, lies, "", &st);
	ASSERT_EQ(st, 0) << py_out;
	for (size_t i = 0; i < list.size(); ++i) {
		const BigForkCase& c = k_big_forks[i];
		TempDir tmp;
		std::string out = tmp.path() + "out/";
		mkdir(out.c_str(), 0755);
		std::string zip = list[i], log = tmp.path() + "Log.txt", result = tmp.path() + "result.txt";
		int status = run_in_child("", [&] {
			xer.open(log, std::ios::trunc);
			limit_address_space(64u << 20);
			int r = zip_to_file(zip, out, nullptr, 0);
			xer.close();
			write_file(result, std::to_string(r));
		});
		ASSERT_EQ(status, 0) << c.what;
		EXPECT_EQ(read_file_text(result), std::to_string(c.code)) << c.what;
		// A fork that fails its reading refuses the archive before x is written.
		EXPECT_EQ(tree_of(out), c.code ? "" : "./x\n") << c.what;
		EXPECT_EQ(read_file_text(out + "x"), c.code ? "" : "x data") << c.what;
		EXPECT_EQ(xattr_names(out + "x"), "") << c.what;
		std::string text = read_file_text(log);
		EXPECT_EQ(count_in(text, "Resource fork __MACOSX/._x skipped"), c.skip_lines) << c.what << "\n" << text;
	}
}

// Unpacked dates are what mktime makes of the packed local time, in zones
// with and without summer time, across their changes, with a half-hour
// change, and for dates the change skips or repeats.
TEST(ZipDates, LocalTimeIsReadAsMktimeReadsIt)
{
	const char* zones[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0",
	                       "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", "<-0330>3:30"};
	struct date { int y, mon, d, h, min, s; const char* what; };
	const date dates[] = {
	    {2026, 12, 15, 5, 48, 36, "winter"},           {2026, 7, 1, 12, 0, 0, "summer"},
	    {2026, 3, 29, 2, 30, 0, "skipped in Europe"},  {2026, 10, 25, 2, 30, 0, "repeated in Europe"},
	    {2026, 3, 8, 2, 15, 0, "skipped in America"},  {2026, 11, 1, 1, 30, 0, "repeated in America"},
	    {2026, 4, 5, 1, 45, 0, "repeated half hour"},  {2026, 10, 4, 2, 10, 0, "skipped half hour"},
	    {1980, 1, 1, 0, 0, 0, "zip's first day"},      {2107, 12, 31, 23, 59, 58, "zip's last"},
	    {2026, 2, 30, 25, 61, 0, "out of range"},
	};
	for (const char* zone : zones) {
		ScopedEnv tz("TZ", zone);
		for (const date& d : dates) {
			struct tm t = {};
			t.tm_year = d.y - 1900;
			t.tm_mon = d.mon - 1;
			t.tm_mday = d.d;
			t.tm_hour = d.h;
			t.tm_min = d.min;
			t.tm_sec = d.s;
			t.tm_isdst = -1;
			struct tm m = t;
			EXPECT_EQ(zip_date_to_time(t), mktime(&m)) << zone << ", " << d.what;
		}
	}
	tzset();
}

namespace {

// What zlib's default raw stream (the whole window) makes of data: its size.
size_t default_deflated_size(const std::string& data)
{
	z_stream z{};
	EXPECT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
	std::string out(deflateBound(&z, data.size()), '\0');
	z.next_in = (Bytef*)data.data();
	z.avail_in = (uInt)data.size();
	z.next_out = (Bytef*)out.data();
	z.avail_out = (uInt)out.size();
	EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
	size_t n = z.total_out;
	deflateEnd(&z);
	return n;
}

// The packed size of the first entry of the archive.
size_t first_entry_packed_size(const std::string& zip)
{
	unzFile zf = unzOpen64(zip.c_str());
	if (!zf)
		return 0;
	unz_file_info64 info{};
	bool ok = unzGoToFirstFile(zf) == UNZ_OK &&
	          unzGetCurrentFileInfo64(zf, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
	unzClose(zf);
	return ok ? (size_t)info.compressed_size : 0;
}

} // namespace

// An entry just under a power of two whose end repeats its start packs to
// the size zlib's default stream gives it, and back to the same bytes: the
// stream sized to a small entry still reaches back over all of it, beyond
// zlib's look-ahead: (the entry's size).
TEST(ZipPack, AnEntryJustUnderAPowerOfTwoPacksAsTheDefaultStreamDoes)
{
	TempDir tmp;
	for (size_t bytes : {(size_t)4096 - 10, (size_t)8192 - 10, (size_t)16384 - 10}) {
		SCOPED_TRACE(bytes);
		const std::string start = noise(200, 1);
		const std::string data = start + noise(bytes - 400, 2) + start;
		const std::string src = tmp.path() + "src", zip = tmp.path() + "a.zip", out = tmp.path() + "out/";
		write_file(src, data);
		ASSERT_EQ(file_to_zip(src, zip), 0);
		EXPECT_EQ(first_entry_packed_size(zip), default_deflated_size(data));
		mkdir(out.c_str(), 0755);
		ASSERT_EQ(zip_to_file(zip, out, nullptr, 0), 0);
		EXPECT_EQ(read_file_text(out + "src"), data);
		run_sh("rm -rf " + sh_quote(zip) + " " + sh_quote(out));
	}
}

// Source folders below a root are entered from it one folder at a time,
// never through a link, and only when the judge takes each: a folder (or
// the one above it) put aside for a link, a file, another folder or
// nothing packs nothing and is named with what stands there now; a file
// swapped for a link is packed as the link it is, never what it leads to:
// (the change, the folder named, the reason, what stands there).
TEST(ZipPack, SourceFoldersAreEnteredFromTheRootNeverThroughALink)
{
	TempDir tmp;
	const std::string root = tmp.path() + "root/", elsewhere = tmp.path() + "elsewhere", aside = tmp.path() + "aside";
	auto put_aside = [&](const char* rel) {
		ASSERT_EQ(rename((root + rel).c_str(), aside.c_str()), 0);
	};
	const struct {
		const char* what;
		std::function<void()> change;
		const char* folder; // below root, "" when it packs
		int err;
		unsigned there;
	} rows[] = {
	    {"left as it is", [] {}, "", 0, 0},
	    {"in/deep, a link to a folder elsewhere",
	     [&] {
		     put_aside("in/deep");
		     ASSERT_EQ(symlink(elsewhere.c_str(), (root + "in/deep").c_str()), 0);
	     },
	     "in/deep/", ENOTDIR, S_IFLNK},
	    {"in, a link to the folder put aside",
	     [&] {
		     put_aside("in");
		     ASSERT_EQ(symlink(aside.c_str(), (root + "in").c_str()), 0);
	     },
	     "in/", ENOTDIR, S_IFLNK},
	    {"in/deep, a file",
	     [&] {
		     put_aside("in/deep");
		     write_file(root + "in/deep", "a file");
	     },
	     "in/deep/", ENOTDIR, S_IFREG},
	    {"in/deep, another folder",
	     [&] {
		     put_aside("in/deep");
		     tmp.write("root/in/deep/a.txt", "another folder's");
	     },
	     "in/deep/", ESTALE, S_IFDIR},
	    {"in/deep, gone", [&] { put_aside("in/deep"); }, "in/deep/", ENOENT, 0},
	    {"a.txt, a link to a file elsewhere",
	     [&] {
		     ASSERT_EQ(unlink((root + "in/deep/a.txt").c_str()), 0);
		     ASSERT_EQ(symlink((elsewhere + "/a.txt").c_str(), (root + "in/deep/a.txt").c_str()), 0);
	     },
	     "", 0, 0},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.what);
		run_sh("rm -rf " + sh_quote(root) + " " + sh_quote(elsewhere) + " " + sh_quote(aside) + " " +
		       sh_quote(tmp.path() + "a.txt.zip"));
		tmp.write("root/in/deep/a.txt", "a");
		tmp.write("elsewhere/a.txt", "elsewhere's");
		std::map<std::string, ino_t> walked;
		struct stat st;
		for (const char* rel : {"in/", "in/deep/"})
			if (stat((root + rel).c_str(), &st) == 0)
				walked[root + rel] = st.st_ino;
		row.change();
		int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		ASSERT_GE(fd, 0);
		zip_packed packed;
		zip_folders folders;
		folders.sources_below(root, fd, [&](const std::string& folder, const struct stat& st) {
			return walked.count(folder) && walked[folder] == st.st_ino;
		});
		int r = file_to_new_zip(root + "in/deep/a.txt", tmp.path() + "a.txt.zip", &packed, &folders);
		close(fd);
		if (!*row.folder) {
			ASSERT_EQ(r, 0);
			EXPECT_EQ(packed.sig, packed.link ? md5_of_text(elsewhere + "/a.txt") : md5_of_text("a"));
			EXPECT_EQ(packed.link, S_ISLNK(file_mode(root + "in/deep/a.txt")));
			continue;
		}
		EXPECT_EQ(r, row.err);
		EXPECT_EQ(folders.failed().folder, root + row.folder);
		EXPECT_EQ(folders.failed().err, row.err);
		EXPECT_EQ(folders.failed().mode, row.there);
		EXPECT_FALSE(entry_exists(tmp.path() + "a.txt.zip"));
	}
}
