// A whole install from a local nginx mirror against a plain parallel fetch of
// the same archives (aria2c -j4, or curl --parallel when aria2c is missing).
//
// Usage: bench_install [small=2000] [small_kb=4] [large=4] [large_mb=16] [log_actions=0]
// (log_actions 1: Log.txt gets the install's lines, as with the preference on.)
// Prints both times, their ratio and the installer's CPU time per megabyte
// installed. Everything is made in a fresh temporary folder.
#include "support/file_text.h"
#include "Files/io_utils.h"
#include "Files/io_zip.h"
#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "Installer-f/utils.h"
#include "Installer-f/ins_screen.h"
#include "OOPS_cpp/http.h"
#include "OOPS_cpp/xtim.h"
#include "UTL/UTL_md5.h"
#include "support/file_checks.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const k_release = "Zenthra 9 Beta";
const char* const k_host = "mirror1.test";

// The length is passed as 32 bits, so data must stay below 4 GiB.
std::string md5_text(const std::string& data)
{
	MD5_CTX c;
	MD5Init(&c);
	MD5UpdateWide(&c, reinterpret_cast<const unsigned char*>(data.data()), (uint32_t)data.size());
	MD5Final(&c);
	return MD5_digest_text(c);
}

double seconds_since(std::chrono::steady_clock::time_point t0)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// User and system time of this process with all its threads; child processes are not counted.
double cpu_seconds()
{
	rusage u;
	getrusage(RUSAGE_SELF, &u);
	return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Under `perf record -D -1 --control fifo:CTL,ACK`, with PERF_CTL=CTL, only
// the install itself is sampled.
void perf_control(const char* what)
{
	const char* ctl = getenv("PERF_CTL");
	if (!ctl)
		return;
	// Opening a FIFO for writing waits until something has it open for reading, so PERF_CTL should
	// be set only while perf is listening.
	int fd = open(ctl, O_WRONLY);
	if (fd < 0)
		return;
	// The acknowledgement is not waited for, so sampling may switch a moment after this returns.
	if (write(fd, what, strlen(what)) < 0)
		perror("PERF_CTL");
	close(fd);
}

// Takes the progress calls of dir_progress_hook and draws nothing.
void no_panel(float, const std::string&, const std::string&, const std::string&) {}

// Writes the release (archives and listing) under www and the URL list.
double build_release(TempDir& tmp, const std::string& www, int small, int small_kb, int large,
                     int large_mb, std::string& urls)
{
	std::string master = tmp.path() + "master/";
	std::string release = www + k_release + "/";
	std::string body = "I\n900 version\nINSTALLER\n\n";
	double mb = 0;
	int total = small + large;
	for (int i = 0; i < total; ++i) {
		// Small files come first: with 2000 small and 4 large, numbers 2000 to 2003 are the large
		// ones.
		bool big = i >= small;
		// A hundred numbers share a folder, so file 2000 goes to d20. Numbers run on across
		// folders, which keeps file names unique when the fetch puts them all in one folder.
		std::string folder = "All/Resources/d" + std::to_string(i / 100) + "/";
		std::string name = "f" + std::to_string(i) + (big ? ".dat" : ".txt");
		std::string data = noise(big ? (size_t)large_mb << 20 : (size_t)small_kb << 10, (uint32_t)i);
		// The first large file writes a DIR line too. With 150 small files that repeats the line
		// for d1; with 2000 both conditions fall on the same file and one line is written.
		if (i % 100 == 0 || i == small) {
			run_sh("mkdir -p " + sh_quote(master + folder) + " " + sh_quote(release + folder));
			body += "DIR " + folder + "\n";
		}
		write_file(master + folder + name, data);
		file_to_zip(master + folder + name, release + folder + name + ".zip");
		struct stat st;
		stat((release + folder + name + ".zip").c_str(), &st);
		// The two sizes are the archive's and the unpacked file's in whole kB plus one, so 4096
		// bytes are listed as 5. The MD5 is that of the unpacked data.
		body += "FILE 0 0 90015 " + std::to_string(st.st_size / 1024 + 1) + " " +
		        std::to_string(data.size() / 1024 + 1) + " " + md5_text(data) + " " + name + "\n";
		// The release name has spaces, so the path must be escaped; the curl command also relies
		// on there being no blank inside a URL.
		urls += "http://" + std::string(k_host) +
		        HTTP_escape_path("/" + std::string(k_release) + "/" + folder + name + ".zip") + "\n";
		mb += data.size() / 1048576.0;
	}
	// The temp folder must exist by now; main reads the listing back from there through temp_path.
	write_file(tmp.path() + "temp/directory.txt", body);
	return mb;
}

} // namespace

int main(int argc, char** argv)
{
	int small = argc > 1 ? atoi(argv[1]) : 2000;
	int small_kb = argc > 2 ? atoi(argv[2]) : 4;
	int large = argc > 3 ? atoi(argv[3]) : 4;
	int large_mb = argc > 4 ? atoi(argv[4]) : 16;
	int log_actions = argc > 5 ? atoi(argv[5]) : 0;

	TempDir tmp;
	tmp.mkdirs("www");
	tmp.mkdirs("temp");
	tmp.mkdirs("dest");
	tmp.mkdirs("fetch");
	std::string www = tmp.path() + "www/", urls;
	double mb = build_release(tmp, www, small, small_kb, large, large_mb, urls);
	write_file(tmp.path() + "urls.txt", urls);

	// Declared after tmp, so it is destroyed before the folder its site is served from.
	NginxServer ng;
	ng.add_site(k_host, www);
	if (!ng.start()) {
		fprintf(stderr, "nginx did not start\n");
		return 1;
	}
	xer.open(tmp.path() + "Log.txt");
	// Requests go to nginx as an HTTP proxy, so the made-up host name needs no DNS entry. The
	// fetch below takes the same way.
	http.proxy_host = "127.0.0.1";
	http.proxy_port_int = ng.port();
	dest_dir_path = tmp.path() + "dest/";
	temp_path = tmp.path() + "temp/";
	install_name = k_release;
	server_name[0] = k_host;
	server_path[0] = std::string("/") + k_release + "/";
	stg.num_servers = 1;
	stg.server_index = 0;
	stg.os_choice = 1;
	stg.stream_count = 0;
	stg.log_actions = log_actions;
	dir_progress_hook = no_panel;

	// The installer: listing, decisions, then grab_files until it ends.
	read_directory(temp_path + "directory.txt", "Reading");
	make_dirs();
	choose_files();
	// The clocks start after the listing is read, the folders are made and the files are chosen,
	// so the ratio compares the grab_files stage alone with the fetch.
	auto t0 = std::chrono::steady_clock::now();
	double c0 = cpu_seconds();
	reset_streams();
	perf_control("enable\n");
	int r = 0;
	// Any nonzero result ends the loop, so r alone does not tell success; the flags are checked
	// afterwards.
	while (!r) {
		// The program's clock is set by hand before every call: 2.5 s into the run it reads
		// start_time + 2.5.
		xtim.act_time = next.start_time + (float)seconds_since(t0);
		r = grab_files();
	}
	// Both figures are taken before sampling is switched off and the streams are reset, so neither
	// step is charged to the install.
	double t_install = seconds_since(t0), c_install = cpu_seconds() - c0;
	perf_control("disable\n");
	reset_streams();
	if (stg.install_error || !next.install_done) {
		fprintf(stderr, "the install failed\n");
		return 1;
	}

	// The same archives with a parallel downloader through the same server.
	std::string proxy = "127.0.0.1:" + std::to_string(ng.port());
	bool aria = run_sh("command -v aria2c >/dev/null") == 0;
	// Both tools are given four parallel downloads. The shell expands curl's list into arguments,
	// so there the whole list must fit on one command line, while aria2c reads it from the file.
	std::string cmd =
	    aria ? "aria2c -q -j4 --all-proxy=" + proxy + " -d " + sh_quote(tmp.path() + "fetch") +
	               " -i " + sh_quote(tmp.path() + "urls.txt")
	         : "cd " + sh_quote(tmp.path() + "fetch") + " && curl -s --parallel --parallel-max 4 -x " +
	               proxy + " --remote-name-all $(cat " + sh_quote(tmp.path() + "urls.txt") + ")";
	// The fetch time includes starting the shell and the tool.
	t0 = std::chrono::steady_clock::now();
	// A failed fetch is only marked in the printed line; the ratio is still shown and the exit
	// status stays 0.
	int fr = run_sh(cmd);
	double t_fetch = seconds_since(t0);

	printf("release: %d small files of %d kB, %d large of %d MB, %.1f MB unpacked%s\n", small,
	       small_kb, large, large_mb, mb, log_actions ? ", actions logged" : "");
	printf("install with grab_files:  %8.3f s\n", t_install);
	printf("%-25s %8.3f s%s\n", aria ? "fetch with aria2c -j4:" : "fetch with curl --parallel:",
	       t_fetch, fr ? " (failed)" : "");
	// Above 1 the install was slower: 3 s against 2 s gives 1.50.
	printf("ratio install / fetch:    %8.2f\n", t_install / t_fetch);
	// Megabytes here are unpacked ones: the default sizes make 7.8 + 64 = 71.8 MB, so 1 s of CPU
	// time shows as about 13.9 ms.
	printf("installer CPU per MB:     %8.2f ms\n", c_install * 1000 / mb);
	http.net_drop_all();
	return 0;
}
