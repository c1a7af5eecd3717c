// MD5 digests and file signatures, checked against RFC 1321's vectors and
// against md5sum on the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "Files/io_utils.h"
#include "UTL/UTL_md5.h"
#include "platform/fs.h"
#include "support/file_text.h"
#include "support/stop_file_work.h"
#include "support/temp_dir.h"

namespace {

std::string md5_of(const std::string& data)
{
	MD5_CTX ctx;
	MD5Init(&ctx);
	MD5UpdateWide(&ctx, (const unsigned char*)data.data(), (uint32_t)data.size());
	MD5Final(&ctx);
	return MD5_digest_text(ctx);
}

// The first word md5sum prints for a shell command's output.
std::string md5sum_of_command(const std::string& command)
{
	FILE* p = popen(command.c_str(), "r");
	if (!p) return "";
	char buf[64] = {};
	size_t n = fread(buf, 1, 32, p);
	pclose(p);
	return std::string(buf, n);
}

std::string md5sum_of_file(const std::string& path)
{
	return md5sum_of_command("md5sum '" + path + "'");
}

} // namespace

struct Md5Vector {
	const char* name;
	const char* text;
	const char* digest;
};

static void PrintTo(const Md5Vector& c, std::ostream* os) { *os << c.name; }


class Md5Rfc1321 : public ::testing::TestWithParam<Md5Vector> {};

TEST_P(Md5Rfc1321, MatchesTheTestSuite)
{
	EXPECT_EQ(md5_of(GetParam().text), GetParam().digest);
}

INSTANTIATE_TEST_SUITE_P(Vectors, Md5Rfc1321, ::testing::Values(
	Md5Vector{ "empty", "", "d41d8cd98f00b204e9800998ecf8427e" },
	Md5Vector{ "a", "a", "0cc175b9c0f1b6a831c399e269772661" },
	Md5Vector{ "abc", "abc", "900150983cd24fb0d6963f7d28e17f72" },
	Md5Vector{ "message_digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
	Md5Vector{ "alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
	Md5Vector{ "alphanumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
	           "d174ab98d277d9f5a5611c2c9f419d9f" },
	Md5Vector{ "digits", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
	           "57edf4a22be3c955ac49da2e2107b67a" }),
	[](const ::testing::TestParamInfo<Md5Vector>& i) { return std::string(i.param.name); });

TEST(Md5Update, PiecesOfAnySizeGiveTheWholeInputsDigest)
{
	std::string data(3 * 65535 + 4097, 0);
	for (size_t i = 0; i < data.size(); ++i) data[i] = (char)(i * 131 + (i >> 9));

	MD5_CTX ctx;
	MD5Init(&ctx);
	const size_t pieces[] = { 1, 63, 64, 65, 65535, 7, 65535, 1000 };
	size_t at = 0;
	for (size_t k = 0; at < data.size(); k = (k + 1) % 8) {
		size_t n = std::min(pieces[k], data.size() - at);
		MD5Update(&ctx, (const unsigned char*)data.data() + at, (uint16_t)n);
		at += n;
	}
	MD5Final(&ctx);
	EXPECT_EQ(MD5_digest_text(ctx), md5_of(data));

	TempDir dir;
	dir.write("long.bin", data);
	EXPECT_EQ(md5_of(data), md5sum_of_file(dir.path() + "long.bin"));
}

TEST(Md5Transform, OneBlockFromTheInitialState)
{
	// The padded block of empty input: 0x80, zeros, a zero bit count.
	unsigned char block[64] = { 0x80 };
	MD5_CTX ctx;
	MD5Init(&ctx);
	Transform(ctx.state, block);
	EXPECT_EQ(ctx.state[0], 0xd98c1dd4u);
}

// ---- calc_file_md5 -------------------------------------------------------------------------

TEST(CalcFileMd5, EmptyFileIsSignedAsEmptyInput)
{
	TempDir dir;
	dir.write("empty.txt", "");
	std::string sig = "NONE";
	EXPECT_EQ(calc_file_md5(dir.path() + "empty.txt", sig), 0);
	EXPECT_EQ(sig, "d41d8cd98f00b204e9800998ecf8427e");
	EXPECT_EQ(sig, md5sum_of_file(dir.path() + "empty.txt"));
}

TEST(CalcFileMd5, FileOfAbc)
{
	TempDir dir;
	dir.write("abc.txt", "abc");
	std::string sig;
	EXPECT_EQ(calc_file_md5(dir.path() + "abc.txt", sig), 0);
	EXPECT_EQ(sig, "900150983cd24fb0d6963f7d28e17f72");
	EXPECT_EQ(sig, md5sum_of_file(dir.path() + "abc.txt"));
}

TEST(CalcFileMd5, SignatureIs32LowerCaseHexDigits)
{
	TempDir dir;
	dir.write("bin.dat", std::string("\xff\x00\x10 binary", 10));
	std::string sig;
	ASSERT_EQ(calc_file_md5(dir.path() + "bin.dat", sig), 0);
	EXPECT_EQ(sig.size(), 32u);
	EXPECT_EQ(sig.find_first_not_of("0123456789abcdef"), std::string::npos);
	EXPECT_EQ(sig, md5sum_of_file(dir.path() + "bin.dat"));
}

TEST(CalcFileMd5, MissingFileLeavesTheOldText)
{
	TempDir dir;
	std::string sig = "NONE";
	EXPECT_EQ(calc_file_md5(dir.path() + "absent.txt", sig), kErrFileOpen);
	EXPECT_EQ(sig, "NONE");
}

TEST(CalcFileMd5, FolderFailsLikeAMissingFile)
{
	TempDir dir;
	dir.mkdirs("folder");
	std::string sig = "NONE";
	EXPECT_EQ(calc_file_md5(dir.path() + "folder", sig), kErrFileOpen);
	EXPECT_EQ(sig, "NONE");
}

TEST(CalcFileMd5, LargerThanOneReadMatchesMd5sum)
{
	TempDir dir;
	std::string data(1300 * 1000, 0);
	for (size_t i = 0; i < data.size(); ++i) data[i] = (char)(i * 7 + (i >> 11));
	dir.write("big.bin", data);
	std::string sig;
	ASSERT_EQ(calc_file_md5(dir.path() + "big.bin", sig), 0);
	EXPECT_EQ(sig, md5sum_of_file(dir.path() + "big.bin"));
}

// A stop asked for between the pieces of a file ends its signing there and
// keeps the old text; never asked for, the file is signed whole, and the
// question came between pieces, not only once.
TEST(CalcFileMd5, AStopAskedBetweenPiecesEndsTheSigningThere)
{
	TempDir dir;
	dir.write("big.bin", std::string(1300 * 1000, 'z')); // six pieces
	StopFileWorkAt stop;
	const struct {
		int stop_at; // the question answered yes (0: none)
		int result;
		const char* sig;
	} rows[] = {
	    {1, kErrStopped, "NONE"}, // before the first piece
	    {3, kErrStopped, "NONE"}, // after two
	    {0, 0, nullptr},          // never: the whole file's signature
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.stop_at);
		stop.reset(row.stop_at);
		std::string sig = "NONE";
		EXPECT_EQ(calc_file_md5(dir.path() + "big.bin", sig), row.result);
		EXPECT_EQ(sig, row.sig ? row.sig : md5sum_of_file(dir.path() + "big.bin"));
		if (row.stop_at)
			EXPECT_EQ(stop.asked(), row.stop_at); // no piece read after the stop
		else
			EXPECT_GE(stop.asked(), 6);
	}
}

namespace {
// Reads through the table; the third fails (EIO).
int g_reads;
ssize_t third_read_failing(int fd, void* buf, size_t n)
{
	if (++g_reads != 3)
		return zfs_system.read(fd, buf, n);
	errno = EIO;
	return -1;
}
} // namespace

// A read that fails part-way leaves the file unsigned, alone or signed side
// by side with others: never signed as if the bytes read so far were all.
TEST(CalcFileMd5, AFailedReadLeavesTheFileUnsigned)
{
	TempDir dir;
	const std::string path = dir.path() + "big.bin";
	dir.write("big.bin", std::string(1300 * 1000, 'z'));
	const struct {
		const char* signer;
		bool side_by_side; // md5_sign_files, else calc_file_md5
		const char* sig;
	} rows[] = {
	    {"calc_file_md5", false, "NONE"}, // the old text kept
	    {"md5_sign_files", true, ""},
	};
	for (const auto& row : rows) {
		g_reads = 0;
		zfs.read = third_read_failing;
		std::string sig = "NONE";
		int r = 99;
		if (!row.side_by_side) {
			r = calc_file_md5(path, sig);
		} else {
			bool taken = false;
			md5_sign_files(
			    [&](size_t& id, const std::string*& p, bool& as_written) {
				    id = 0, p = &path, as_written = true;
				    return !std::exchange(taken, true);
			    },
			    [&](size_t, int result, std::string& s, bool) { r = result, sig = s; });
		}
		zfs = zfs_system;
		EXPECT_EQ(r, kErrFileOpen) << row.signer;
		EXPECT_EQ(sig, row.sig) << row.signer;
		EXPECT_EQ(g_reads, 3) << row.signer; // none after the failure
	}
}

TEST(CalcFileMd5, SymbolicLinkIsSignedByItsTargetText)
{
	TempDir dir;
	dir.write("real.txt", "the file's own bytes");
	const std::string target = "real.txt";
	ASSERT_EQ(symlink(target.c_str(), (dir.path() + "link").c_str()), 0);
	std::string sig;
	bool link = false;
	EXPECT_EQ(calc_file_md5(dir.path() + "link", sig, &link), 0);
	EXPECT_EQ(sig, md5_of(target));
	EXPECT_EQ(sig, md5sum_of_command("printf %s '" + target + "' | md5sum"));
	EXPECT_TRUE(link) << "told from a file of that text";
	dir.write("text.txt", target);
	EXPECT_EQ(calc_file_md5(dir.path() + "text.txt", sig, &link), 0);
	EXPECT_EQ(sig, md5_of(target));
	EXPECT_FALSE(link);
}

TEST(CalcFileMd5, DanglingLinkIsSignedToo)
{
	TempDir dir;
	ASSERT_EQ(symlink("../nowhere/at/all", (dir.path() + "dangling").c_str()), 0);
	std::string sig;
	EXPECT_EQ(calc_file_md5(dir.path() + "dangling", sig), 0);
	EXPECT_EQ(sig, md5_of("../nowhere/at/all"));
}

TEST(CalcFileMd5, LongLinkTargetIsSignedWhole)
{
	TempDir dir;
	std::string target;
	while (target.size() < 700) target += "long-folder-name/";
	target += "file";
	ASSERT_EQ(symlink(target.c_str(), (dir.path() + "deep").c_str()), 0);
	std::string sig;
	EXPECT_EQ(calc_file_md5(dir.path() + "deep", sig), 0);
	EXPECT_EQ(sig, md5_of(target));
	EXPECT_EQ(sig, md5sum_of_command("printf %s '" + target + "' | md5sum"));
}

// Many files signed side by side: each gets the signature calc_corrected_file_md5
// gives it, whatever its length against the 64-byte blocks and the reads, and
// links, folders, pipes and missing files fare as they do there.
TEST(Md5SignFiles, EachFileGetsItsOwnSignature)
{
	TempDir dir;
	const size_t sizes[] = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 121, 4096,
	                        32767, 32768, 32769, 65535, 65536, 65537, 65599, 100000, 300001};
	std::vector<std::pair<std::string, bool>> files; // path, as written
	std::vector<std::string> want_data;
	for (int copy = 0; copy < 3; ++copy) {
		for (size_t n : sizes) {
			std::string name = "f" + std::to_string(copy) + "_" + std::to_string(n);
			std::string data = noise(n, (uint32_t)(n * 3 + copy));
			dir.write(name, data);
			files.push_back({dir.path() + name, true});
			want_data.push_back(data);
		}
		std::string link = dir.path() + "link" + std::to_string(copy);
		ASSERT_EQ(symlink("f0_4096", link.c_str()), 0);
		files.push_back({link, true});  // signed by its target text
		files.push_back({link, false}); // followed, as a corrected path is
		files.push_back({dir.path() + "missing" + std::to_string(copy), true});
		files.push_back({dir.path(), true});
		std::string fifo = dir.path() + "pipe" + std::to_string(copy);
		ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
		files.push_back({fifo, true});
	}
	// Each width the processor may give: the widest, eight lanes, one file at a time.
	for (int lanes : {0, 8, 1}) {
		SCOPED_TRACE("lanes at most " + std::to_string(lanes));
		md5_lanes_max = lanes;
		std::vector<int> result(files.size(), 99);
		std::vector<std::string> sig(files.size());
		std::vector<int> signed_link(files.size(), 99);
		size_t next = 0;
		md5_sign_files(
		    [&](size_t& id, const std::string*& path, bool& as_written) {
			    if (next == files.size())
				    return false;
			    id = next++;
			    path = &files[id].first;
			    as_written = files[id].second;
			    return true;
		    },
		    [&](size_t id, int r, std::string& s, bool link) {
			    result[id] = r;
			    sig[id] = s;
			    signed_link[id] = link;
		    });
		size_t plain = 0;
		for (size_t i = 0; i < files.size(); ++i) {
			std::string one;
			bool one_link = true;
			int r = calc_corrected_file_md5(files[i].first, files[i].second, one, &one_link);
			EXPECT_EQ(result[i], r) << files[i].first;
			if (r == 0) {
				EXPECT_EQ(sig[i], one) << files[i].first;
			}
			// Only a link taken as written is signed as a link.
			const bool link_as_written = files[i].second && files[i].first.find("/link") != std::string::npos;
			EXPECT_EQ(signed_link[i], link_as_written) << files[i].first;
			EXPECT_EQ(one_link, link_as_written) << files[i].first;
			if (files[i].first.find("/f") != std::string::npos && plain < want_data.size()) {
				EXPECT_EQ(sig[i], md5_of(want_data[plain++])) << files[i].first;
			}
		}
		EXPECT_EQ(plain, want_data.size());
	}
	md5_lanes_max = 0;
}
