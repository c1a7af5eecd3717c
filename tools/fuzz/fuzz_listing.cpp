// The release listing reader (read_directory): any bytes as the unzipped
// listing, read against an empty destination; then the same content written
// with each line end the reader takes (LF, CR LF, CR alone, NUL and a mix),
// which must all read to the same result, the line an alert names included;
// and with a UTF-8 byte order mark first, which must read as without it
// (never as a newer format or an ended program). A listing it accepts must name only paths that stay inside the
// installation (the reader's own rule), and every history must hold a
// version.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>

#include "GenC/hl_globals.h"
#include "Installer-f/utils.h"
#include "fuzz_support.h"
#include "support/engine_globals.h"

namespace {

void check_listing()
{
	for (const file_history_struct& h : sim_info) {
		if (h.versions.empty())
			fuzz_finding("a history without a version");
		for (const file_version_struct& v : h.versions) {
			if (!rel_path_is_safe(v.rel_path))
				fuzz_finding("listed path kept: '" + v.rel_path + "'");
			if (v.platform < 0 || v.platform > 6 || v.file_install_type < 0 || v.file_install_type > 4)
				fuzz_finding("codes out of range for '" + v.rel_path + "'");
		}
	}
}

// What a read left: its answer, the fatal alert's lines, and every version
// of every history, one a line.
struct listing_result {
	int answer = -1;
	std::string alert, versions;
	bool operator==(const listing_result& o) const
	{
		return answer == o.answer && alert == o.alert && versions == o.versions;
	}
};

listing_result read_and_check(const std::string& text)
{
	const std::string& dir = fuzz_setup();
	static const std::string dest = dir + "Zenthra/";
	static const std::string listing = dir + "directory.txt";
	reset_engine_globals();
	fuzz_remove_tree(dest);
	mkdir(dest.c_str(), 0700);
	dest_dir_path = dest;
	temp_path = dir;
	dir_progress_hook = [](float, const std::string&, const std::string&, const std::string&) {};
	fuzz_write(listing, reinterpret_cast<const uint8_t*>(text.data()), text.size());
	listing_result out;
	try {
		out.answer = read_directory(listing, "Reading the release listing");
	} catch (const fuzz_fatal_alert& e) {
		out.alert = e.lines;
		return out;
	}
	if (out.answer != 0 && out.answer != 2 && out.answer != 3)
		fuzz_finding("read_directory answered " + std::to_string(out.answer));
	if (out.answer != 3)
		return out;
	check_listing();
	for (size_t f = 0; f < sim_info.size(); ++f)
		for (const file_version_struct& v : sim_info[f].versions)
			out.versions += std::to_string(f) + " " + std::to_string(v.file_install_type) + " " +
			                std::to_string(v.platform) + " " + std::to_string(v.version_number) + " " +
			                std::to_string(v.zip_size) + " " + std::to_string(v.ext_size) + " " + v.sig_want + " " +
			                v.rel_path + "\n";
	return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string text(reinterpret_cast<const char*>(data), size);
	listing_result plain = read_and_check(text);
	// A byte order mark first reads as without it.
	static const std::string bom = "\xEF\xBB\xBF";
	if (text.compare(0, bom.size(), bom) != 0) {
		listing_result r = read_and_check(bom + text);
		if (!(r == plain))
			fuzz_finding("the listing with a byte order mark reads as " + std::to_string(r.answer) + " alert '" +
			             r.alert + "' versions:\n" + r.versions + "without as " + std::to_string(plain.answer) +
			             " alert '" + plain.alert + "' versions:\n" + plain.versions);
	}
	// The same lines with each form of line end read alike.
	unsigned seed = fuzz_seed_of(data, size);
	listing_result lf;
	for (int form = fuzz_end_lf; form < fuzz_end_forms; ++form) {
		listing_result r = read_and_check(fuzz_with_line_ends(data, size, form, seed));
		if (form == fuzz_end_lf)
			lf = r;
		else if (!(r == lf))
			fuzz_finding(std::string("the listing with ") + fuzz_end_form_name(form) + " line ends reads as " +
			             std::to_string(r.answer) + " alert '" + r.alert + "' versions:\n" + r.versions +
			             "with LF as " + std::to_string(lf.answer) + " alert '" + lf.alert + "' versions:\n" +
			             lf.versions);
	}
	return 0;
}
