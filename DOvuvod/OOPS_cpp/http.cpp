// HTTP transfer (down_class) and the polled client (http_class).
//  - proxy decision and path escaping
//  - body_room: a slot's reused room for bodies in memory
//  - chunk_decoder: bodies sent in chunks
//  - down_class: request bytes, one non-blocking step, response parsing, queries
//  - http_class::net_check: slot life cycle, idle time-out, failure words and log
//  - retry_pacer: growing pauses and once-per-reason logging for retried items
#include "http.h"

#include "Sockets/PCSBSocket.h"
#include "OOPS_cpp/xtim.h"
#include "GenC/hl_init.h"
#include "GenC/hl_globals.h"
#include "Files/io_utils.h"
#include "hl_types.h"
#include "platform/fs.h"
#include "platform/pool_alloc.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <set>
#include <strings.h>
#include <unistd.h>
#include <sstream>

http_class http;
std::vector<std::string> gProxyExclude;

static const char* const kSrc = "DOvuvod/OOPS_cpp/http";

// ---------------------------------------------------------------------------
// Proxy and escaping

bool UseProxy(const std::string& host, uint16_t)
{
	// A number that is no port would connect to a port nobody gave.
	if (http.proxy_port_int < 1 || http.proxy_port_int > 65535 || http.proxy_host.empty()) return false;
	for (const std::string& tail : gProxyExclude) {
		if (tail.size() <= host.size() && host.compare(host.size() - tail.size(), tail.size(), tail) == 0)
			return false;
	}
	return true;
}

uint16_t ProxyPort(const std::string& host, uint16_t port)
{
	return UseProxy(host, port) ? static_cast<uint16_t>(http.proxy_port_int & 0xFFFF) : port;
}

const char* ProxyHost(const std::string& host, uint16_t port)
{
	return UseProxy(host, port) ? http.proxy_host.c_str() : host.c_str();
}

int HTTP_proxy_port_of(const std::string& text)
{
	size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
	if (b == std::string::npos) return 0;
	std::string digits = text.substr(b, e - b + 1);
	if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
	int port = std::atoi(digits.c_str());
	return port <= 65535 ? port : -1;
}

std::string HTTP_proxy_port_text(int port)
{
	return port >= 1 && port <= 65535 ? std::to_string(port) : std::string();
}

std::string HTTP_escape_path(const std::string& path, size_t url_form_len)
{
	static const char hex[] = "0123456789ABCDEF";
	std::string out;
	out.reserve(path.size());
	for (size_t i = 0; i < path.size(); ++i) {
		unsigned char c = static_cast<unsigned char>(path[i]);
		bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
		          || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
		// Mirror paths are often written as URLs ("/Zenthra%209.00/"): their
		// escapes go out as written, or every request would miss.
		bool kept_escape = c == '%' && i + 2 < std::min(url_form_len, path.size()) &&
		                   isxdigit(static_cast<unsigned char>(path[i + 1])) &&
		                   isxdigit(static_cast<unsigned char>(path[i + 2]));
		if (plain || kept_escape) {
			out += static_cast<char>(c);
		} else {
			out += '%';
			out += hex[c >> 4];
			out += hex[c & 15];
		}
	}
	return out;
}

bool HTTP_read_length(const std::string& text, int64_t* length)
{
	size_t i = 0, end = text.size();
	while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
	while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
	if (i == end) return false;
	int64_t n = 0;
	for (; i < end; ++i) {
		if (text[i] < '0' || text[i] > '9') return false;
		int d = text[i] - '0';
		if (n > (INT64_MAX - d) / 10) return false;
		n = n * 10 + d;
	}
	*length = n;
	return true;
}

// A host name goes into the request line and the Host header as it is: one with
// blanks or control bytes could smuggle extra header lines, so it is not used.
static bool host_name_usable(const char* name)
{
	if (name == nullptr || *name == 0) return false;
	for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
		if (*p <= ' ' || *p == 0x7F) return false;
	return true;
}

// ---------------------------------------------------------------------------
// body_room

// Memory touched for the first time costs more than a file's writing,
// reading back and removal (on a virtual machine every new page traps, while
// the file's pages are the system's own), so a room pays only when reused: it
// grows past a small body only for the second body too large for it, the
// first going to the file. A small room comes from the heap, where only the
// pages its bodies reach are touched.
bool body_room::take(size_t n)
{
	size = 0;
	if (p != nullptr && n <= room)
		return true;
	bool large = n > http_small_body_max;
	if (large && !grow_next) {
		grow_next = true;
		return false;
	}
	bool pending = grow_next && !large; // a small body does not use up the large one's turn
	give_back();
	grow_next = pending;
	huge = large;
	if (huge) {
		p = static_cast<char*>(nedbigalloc(n, &room));
	} else {
		p = static_cast<char*>(nedmalloc(http_small_body_max));
		room = p ? http_small_body_max : 0;
	}
	return p != nullptr;
}

void body_room::give_back()
{
	if (huge)
		nedbigfree(p, room);
	else
		nedfree(p);
	p = nullptr;
	room = size = 0;
	huge = grow_next = false;
}

// ---------------------------------------------------------------------------
// chunk_decoder

void chunk_decoder::feed(const char* p, size_t n, std::vector<char>& out)
{
	const char* end = p + n;
	while (p < end && state_ != done && state_ != damaged) {
		if (state_ == data) {
			size_t take = static_cast<size_t>(std::min<int64_t>(left_, end - p));
			out.insert(out.end(), p, p + take);
			p += take;
			left_ -= static_cast<int64_t>(take);
			if (left_ == 0) state_ = data_end;
			continue;
		}
		// Every other phase reads a line.
		const char* nl = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
		size_t piece = static_cast<size_t>((nl ? nl : end) - p);
		if (line_.size() + piece > http_chunk_line_max) {
			state_ = damaged;
			break;
		}
		line_.append(p, piece);
		if (nl == nullptr) break;
		p = nl + 1;
		take_line(line_);
		line_.clear(); // keeps its room for the next line
	}
}

void chunk_decoder::take_line(std::string& line)
{
	if (line.empty() || line.back() != '\r') {
		state_ = damaged; // CR LF ends every line of the framing
		return;
	}
	line.pop_back();
	switch (state_) {
	case data_end:
		state_ = line.empty() ? size_line : damaged;
		break;
	case trailer:
		trailer_bytes_ += line.size() + 2;
		if (line.empty()) state_ = done;
		else if (trailer_bytes_ > http_max_header_bytes) state_ = damaged;
		break;
	default:
		state_ = size_of(line);
		break;
	}
}

// A size line: hexadecimal digits, then blanks and extensions (";name=value"),
// which are ignored.
chunk_decoder::phase chunk_decoder::size_of(const std::string& line)
{
	size_t i = 0, digits = 0;
	int64_t size = 0;
	for (; i < line.size() && isxdigit(static_cast<unsigned char>(line[i])); ++i) {
		if (size > 0 || line[i] != '0') ++digits;
		if (digits > 15) return damaged; // 2^60 bytes: no reply is that large
		int c = tolower(static_cast<unsigned char>(line[i]));
		size = size * 16 + (c <= '9' ? c - '0' : c - 'a' + 10);
	}
	if (i == 0) return damaged;
	while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
	if (i < line.size() && line[i] != ';') return damaged;
	left_ = size;
	return size == 0 ? trailer : data;
}

// ---------------------------------------------------------------------------
// down_class

// Host:port names whose failed look-up was logged, until they are found again.
static std::set<std::string> g_unfound_hosts;

void HTTP_forget_unfound_hosts() { g_unfound_hosts.clear(); }

down_class::down_class(const char* server, uint16_t port, const char* path, bool is_post,
                       const http_headers& req_headers, const char* body, int body_len,
                       const char* out_name, size_t url_form_len)
	: socket(nullptr), headers_done(false), status(0), out_file(nullptr), error(0),
	  content_length(-1), received(0), last_activity(xtim.act_time), max_body(http_default_max_body),
	  header_bytes(0)
{
	if (out_name != nullptr) out_path = app_path + out_name;

	bool usable = host_name_usable(server);
	// A server name that cannot be used is the server's fault, proxy or not.
	via_proxy = usable && UseProxy(server, port);
	peer_host = via_proxy ? ProxyHost(server, port) : server;
	peer_port = via_proxy ? ProxyPort(server, port) : port;
	uint32_t addr = usable ? PCSBSocket::LookupAddress(peer_host.c_str()) : 0;
	// Offline, every retry fails here: a name is logged once until it is found
	// again (the failure block counts the repeats). The line names what was
	// looked up: the proxy's name when the proxy is in use.
	std::string looked_up = peer_host + ":" + std::to_string(peer_port);
	if (addr == 0) {
		if (g_unfound_hosts.insert(looked_up).second)
			xer << "Translated server " << str_escaped(peer_host) << " to IP addy: "
			    << (usable ? "(look-up failed)" : "(name not usable)") << " and port = "
			    << static_cast<int>(peer_port) << "\n";
		error = kErrNetNoServer;
		return;
	}
	g_unfound_hosts.erase(looked_up);

	status = -1;
	// The request first: a throw while it is made leaves no socket behind.
	build_request(server, path, url_form_len, is_post, via_proxy, req_headers, body, body_len);
	socket = new PCSBSocket(0, false);
	socket->Connect(addr, peer_port);
}

std::string down_class::peer() const
{
	if (via_proxy) return "the proxy " + peer_host + " (port " + std::to_string(peer_port) + ")";
	return "the server " + peer_host;
}

down_class::~down_class()
{
	close_out();
	delete socket;
}

void down_class::build_request(const char* server, const char* path, size_t url_form_len, bool is_post, bool proxied,
                               const http_headers& req_headers, const char* body, int body_len)
{
	std::string req = is_post ? "POST " : "GET ";
	if (proxied) {
		http_headers::const_iterator host = req_headers.find("Host");
		req += "http://";
		req += (host != req_headers.end()) ? host->second : std::string(server);
	}
	req += HTTP_escape_path(path, url_form_len);
	req += " HTTP/1.1\r\n";
	for (const auto& kv : req_headers) req += kv.first + ": " + kv.second + "\r\n";
	if (body != nullptr) req += "Content-Length: " + std::to_string(body_len) + "\r\n";
	req += "\r\n";
	send_buf.assign(req.begin(), req.end());
	if (body != nullptr && body_len > 0) send_buf.insert(send_buf.end(), body, body + body_len);
}

void down_class::close_out()
{
	if (out_file == nullptr) return;
	FILE* f = out_file;
	out_file = nullptr;
	if (fclose(f) != 0 && error == 0) {
		error = errno ? errno : EIO;
		if (!out_path.empty()) zfs.unlink(out_path.c_str());
	}
}

// Ends the transfer from our side: the client sees the error and fails it.
void down_class::fail_transfer(int err)
{
	error = err;
	if (socket != nullptr) socket->Disconnect();
	close_out();
}

// Ends the transfer and removes what it wrote: a body past its bound or one
// the disk could not take would only leave a partial file behind.
void down_class::discard_out(int err)
{
	fail_transfer(err);
	if (in_memory) room->size = 0;
	else if (!out_path.empty()) zfs.unlink(out_path.c_str());
}

void down_class::DoProcessing()
{
	if (socket == nullptr) return;
	int st = socket->GetStatus();
	socket->ReceivedRelease();
	if (st == PCSBSocket::status_Closed || st == PCSBSocket::status_Error) {
		close_out();
		return;
	}
	if (st != PCSBSocket::status_Connected) return;

	if (!send_buf.empty()) {
		int n = socket->http_WriteData(send_buf.data(), static_cast<int>(send_buf.size()));
		if (n > 0) send_buf.erase(send_buf.begin(), send_buf.begin() + n);
	}

	if (in_memory && error == 0 && recv_buf.empty()) {
		receive_into_room();
		return;
	}

	// One receive area serves every transfer; each step copies out of it at once.
	static char readChunk[65536];
	int n = socket->ReadData(readChunk, sizeof(readChunk));
	if (n <= 0) {
		note_close();
		return;
	}
	recv_buf.insert(recv_buf.end(), readChunk, readChunk + n);

	if (!headers_done && !read_header_block()) return;
	write_body();
}

// A close by the server ends the transfer at once: it brings nothing more,
// and a reply without length is whole only then.
void down_class::note_close()
{
	if (!socket->ReceivedRelease() || socket->GetStatus() != PCSBSocket::status_Connected) return;
	peer_closed = true;
	socket->Disconnect();
}

// Consumes header lines; true when the final block has ended in this step.
bool down_class::read_header_block()
{
	size_t start = 0;
	while (!headers_done && error == 0) {
		size_t avail = recv_buf.size() - start;
		const char* p = recv_buf.data() + start;
		const char* lf = static_cast<const char*>(memchr(p, '\n', avail));
		if (lf == nullptr) {
			if (header_bytes + avail > http_max_header_bytes) {
				headers_too_long();
				return false;
			}
			break;
		}
		// Clients that end lines at LF alone would read other fields here.
		if (lf == p || lf[-1] != '\r') {
			refuse_reply("a line ended without CR");
			break;
		}
		size_t len = static_cast<size_t>(lf - p) - 1;
		start += len + 2;
		header_bytes += len + 2;
		if (header_bytes > http_max_header_bytes) {
			headers_too_long();
			return false;
		}
		// After an interim block the next block may already be buffered:
		// go on with it, or a complete reply would wait forever.
		if (len == 0)
			finish_header_block();
		else
			take_header_line(std::string(p, len));
	}
	if (error != 0) {
		recv_buf.clear();
		return false;
	}
	recv_buf.erase(recv_buf.begin(), recv_buf.begin() + start);
	return headers_done;
}

void down_class::headers_too_long()
{
	recv_buf.clear();
	fault = "the server sent headers too long for the installer (more than " +
	        std::to_string(http_max_header_bytes) + " bytes)";
	fail_transfer(EMSGSIZE);
}

// A header block other clients would read differently: nothing of it is
// taken, and nothing was written yet.
void down_class::refuse_reply(const std::string& why)
{
	fault = "the server sent a reply the installer cannot read (" + why + ")";
	fail_transfer(EPROTO);
}

// The reply's body framing from all its Transfer-Encoding fields together
// (each value already trimmed): exactly one coding, "chunked" in any letter
// case, is read; false for anything else (another coding, an empty element,
// chunked twice).
static bool take_coding(const std::string& codings, bool* chunked)
{
	*chunked = strcasecmp(codings.c_str(), "chunked") == 0;
	return *chunked;
}

// "HTTP/", the version (digit, '.', digit), a blank and three digits, then
// nothing or a blank and the reason. The reason may be empty: gateways from
// HTTP/2, which has none, send "HTTP/1.1 200" or "HTTP/1.1 200 ". The
// version comes out as ten times its major digit plus its minor one.
static bool read_status_line(const std::string& line, int* version, int* status, std::string* reason)
{
	auto digit = [&](size_t k) { return k < line.size() && isdigit(static_cast<unsigned char>(line[k])); };
	if (line.compare(0, 5, "HTTP/") != 0 || !digit(5) || line.size() < 8 || line[6] != '.' || !digit(7))
		return false;
	if (line.size() < 12 || line[8] != ' ' || !digit(9) || !digit(10) || !digit(11)) return false;
	if (line.size() > 12 && line[12] != ' ') return false;
	*version = (line[5] - '0') * 10 + (line[7] - '0');
	*status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
	*reason = line.size() > 12 ? line.substr(13) : std::string();
	return true;
}

// A byte of a field name (a token).
static bool name_byte(unsigned char c)
{
	return isalnum(c) || (c != 0 && strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

static bool blank(char c)
{
	return c == ' ' || c == '\t';
}

// The bytes of line from `from` on, without the blanks and tabs at either end.
static std::string blanks_trimmed(const std::string& line, size_t from)
{
	size_t end = line.size();
	while (from < end && blank(line[from])) ++from;
	while (end > from && blank(line[end - 1])) --end;
	return line.substr(from, end - from);
}

// Each block starts with its status line; then field lines: a name, ':',
// optional blanks and tabs, the value without its trailing blanks and tabs.
// A line that starts with a blank or tab goes on with the field before it
// (old servers fold long values so). Anything else (a blank before the
// colon, a folded line with no field before it, a second status line, a CR
// or NUL inside a line) is read otherwise by other clients, so it refuses
// the reply.
void down_class::take_header_line(const std::string& line)
{
	if (line.find_first_of(std::string("\r\0", 2)) != std::string::npos) {
		refuse_reply("a header line holds a CR or NUL byte");
		return;
	}
	if (!block_open) {
		if (!read_status_line(line, &version, &status, &reason))
			refuse_reply("its first line is no status line");
		else if (status == 101)
			refuse_reply("it switches protocols (#101)");
		else if (status < 100 || status > 599)
			refuse_reply("status #" + std::to_string(status));
		block_open = true;
		return;
	}
	if (blank(line[0])) {
		if (field_open)
			continue_field(line);
		else
			refuse_reply("a folded line with no field before it");
		return;
	}
	end_field();
	size_t sep = 0;
	while (sep < line.size() && name_byte(static_cast<unsigned char>(line[sep]))) ++sep;
	if (sep == 0 || sep == line.size() || line[sep] != ':') {
		refuse_reply("a header line that is no field");
		return;
	}
	field_name = line.substr(0, sep);
	field_value = blanks_trimmed(line, sep + 1);
	field_open = true;
}

// A folded line: the fold, with the blanks and tabs around it, reads as one
// blank, so the value is its lines' pieces joined by single blanks.
void down_class::continue_field(const std::string& line)
{
	std::string piece = blanks_trimmed(line, 0);
	if (piece.empty()) return;
	if (!field_value.empty()) field_value += ' ';
	field_value += piece;
}

// The field read so far is whole: no folded line follows it.
void down_class::end_field()
{
	if (!field_open) return;
	field_open = false;
	auto added = headers.insert(std::make_pair(field_name, field_value));
	if (added.second) return;
	// Every Transfer-Encoding field counts: their codings are one list.
	if (added.first == headers.find("Transfer-Encoding")) added.first->second += "," + field_value;
	// The first length is kept; a second one must say the same, or which one
	// tells the body's end is anybody's guess.
	if (added.first == headers.find("Content-Length")) {
		int64_t a = 0, b = 0;
		if (!HTTP_read_length(added.first->second, &a) || !HTTP_read_length(field_value, &b) || a != b)
			lengths_disagree = true;
	}
}

void down_class::finish_header_block()
{
	end_field();
	if (!block_open) {
		refuse_reply("an empty line before its status line");
		return;
	}
	block_open = false;
	if (status <= 199) {
		// An interim block's fields are its own: a length there frames nothing.
		headers.clear();
		lengths_disagree = false;
		return;
	}
	headers_done = true;
	if (status == 204 || status == 304) {
		content_length = 0; // these end at their empty line, whatever their fields say
	} else if (!take_framing()) {
		return;
	}
	// The bound before anything is made: a reply announcing too much neither
	// reserves memory nor creates a file.
	if (content_length > max_body) {
		over_bound = true;
		discard_out(EFBIG);
		return;
	}
	in_memory = room != nullptr && content_length >= 0 && content_length <= memory_max &&
	            room->take(static_cast<size_t>(content_length));
	if (!in_memory && !out_path.empty()) {
		out_file = zfs_fopen(out_path.c_str(), "wb");
		if (out_file == nullptr) error = errno;
	}
}

// The final block's body framing; false (the transfer failed) when it cannot be read.
bool down_class::take_framing()
{
	http_reply_headers::const_iterator coding = headers.find("Transfer-Encoding");
	// Codings came with HTTP/1.1: an older reply that names one was passed on
	// by something that did not decode it, and its body's end is unknown.
	if (coding != headers.end() && version < 11) {
		fault = "the server sent a reply whose framing cannot be trusted (HTTP/" + std::to_string(version / 10) + "." +
		        std::to_string(version % 10) + " with Transfer-Encoding)";
		discard_out(EPROTO);
		return false;
	}
	if (coding != headers.end() && !take_coding(coding->second, &chunked)) {
		fault = "the server sends the reply in a coding the installer cannot read (" + coding->second + ")";
		discard_out(EPROTO);
		return false;
	}
	// A chunked reply's length is that of its chunks, whatever else it says.
	http_reply_headers::const_iterator len = headers.find("Content-Length");
	if (len != headers.end() && !chunked && (lengths_disagree || !HTTP_read_length(len->second, &content_length))) {
		content_length = -1;
		fault = "the server sent a reply whose length cannot be read";
		discard_out(EPROTO);
		return false;
	}
	return true;
}

void down_class::write_body()
{
	last_activity = xtim.act_time;
	if (error != 0) return;
	if (chunked) {
		decode_chunks();
		if (error != 0) return;
		if (chunks.state() == chunk_decoder::done) socket->Disconnect(); // the reply is whole
	}
	int64_t have = received + static_cast<int64_t>(recv_buf.size());
	// A chunk announcing more than the bound is refused before it comes.
	if (chunked) have += chunks.chunk_left();
	// Bytes past the declared length (a trailing line end, say) are not the
	// file's: the transfer is complete once the declared length is in.
	if (content_length != -1 && have >= content_length) {
		socket->Disconnect();
		if (have > content_length)
			recv_buf.resize(static_cast<size_t>(std::max<int64_t>(0, content_length - received)));
	} else if (have > max_body) {
		recv_buf.clear();
		over_bound = true;
		discard_out(EFBIG);
		return;
	}
	if (in_memory) {
		// The length is known and the room holds it: the bytes were cut to it above.
		memcpy(room->p + received, recv_buf.data(), recv_buf.size());
		received += static_cast<int64_t>(recv_buf.size());
		room->size = static_cast<size_t>(received);
		recv_buf.clear();
		return;
	}
	if (out_file == nullptr || recv_buf.empty()) {
		if (chunked) recv_buf.clear(); // decoded already: never to be fed again
		return;
	}

	received += static_cast<int64_t>(recv_buf.size());
	errno = 0;
	size_t wrote = fwrite(recv_buf.data(), 1, recv_buf.size(), out_file);
	if (wrote < recv_buf.size() || fflush(out_file) != 0) {
		recv_buf.clear();
		discard_out(errno ? errno : EIO); // a full disk keeps no partial file
		return;
	}
	recv_buf.clear();
}

// Replaces the chunked bytes in recv_buf by the body bytes they carry.
void down_class::decode_chunks()
{
	// The two buffers trade places each step, so both keep their room.
	chunk_body.clear();
	chunk_body.reserve(recv_buf.size());
	chunks.feed(recv_buf.data(), recv_buf.size(), chunk_body);
	recv_buf.swap(chunk_body);
	if (chunks.state() == chunk_decoder::damaged) {
		recv_buf.clear();
		fault = "the server sent a damaged chunked reply";
		discard_out(EPROTO);
	}
}

// A body in memory is received straight into its room, never past its
// announced length (bytes after it are not the file's).
void down_class::receive_into_room()
{
	int64_t left = content_length - received;
	if (left <= 0) return;
	int n = socket->ReadData(room->p + received, static_cast<int>(std::min<int64_t>(left, 1 << 30)));
	if (n <= 0) {
		note_close();
		return;
	}
	last_activity = xtim.act_time;
	received += n;
	room->size = static_cast<size_t>(received);
	if (received == content_length) socket->Disconnect();
}

int down_class::GetStat()
{
	if (socket == nullptr) return 0;
	switch (socket->GetStatus()) {
	case PCSBSocket::status_Idle:
	case PCSBSocket::status_Connecting: return 1;
	case PCSBSocket::status_Error:      return 2;
	case PCSBSocket::status_Closed:     return 3;
	default: break;
	}
	if (!send_buf.empty()) return 4;
	return headers_done ? 5 : 6;
}

bool down_class::IsDone() { return GetStat() == 3; }

bool down_class::IsComplete() const
{
	if (chunked) return chunks.state() == chunk_decoder::done;
	if (content_length == -1) return headers_done && peer_closed;
	return content_length == received;
}

bool down_class::IsErr()
{
	return error != 0 || socket == nullptr || socket->GetStatus() == PCSBSocket::status_Error;
}

int down_class::GetOSErr()
{
	if (error != 0) return error;
	if (socket == nullptr) return kErrNetNoConnection;
	return socket->GetOSError();
}

// ---------------------------------------------------------------------------
// http_class

void http_class::drop_slot(int slot)
{
	delete down_slots[slot];
	down_slots[slot] = nullptr;
}

void http_class::give_back_rooms()
{
	for (int s = 0; s < http_slot_count; ++s) {
		if (down_slots[s] != nullptr) continue; // its transfer writes there
		body_rooms[s].give_back();
		body_in_memory[s] = false;
	}
}

void http_class::net_drop_all()
{
	for (int s = 0; s < http_slot_count; ++s) drop_slot(s);
	give_back_rooms();
	logged.flush(); // no transfer goes on with a series
}

// ---------------------------------------------------------------------------
// http_failure_log

static std::string request_key(const http_failure_log::request& r)
{
	return r.server + "\n" + r.path + "\n" + r.local;
}

void http_failure_log::write_count(const entry& e)
{
	if (e.repeats > 0)
		xer << "HTTP Error for " << str_escaped(e.r.local) << " from " << str_escaped(e.r.server + e.r.path)
		    << " came " << e.repeats << " more time" << (e.repeats == 1 ? "" : "s") << " as above.\n\n";
}

void http_failure_log::end_oldest()
{
	auto oldest = series.begin();
	for (auto it = series.begin(); it != series.end(); ++it)
		if (it->second.last < oldest->second.last) oldest = it;
	write_count(oldest->second);
	series.erase(oldest);
}

void http_failure_log::failed(const request& r, const std::string& block)
{
	std::string key = request_key(r);
	auto it = series.find(key);
	if (it == series.end()) {
		if (series.size() >= max_series) end_oldest();
		it = series.emplace(key, entry{r, std::string(), 0, 0}).first;
	}
	entry& e = it->second;
	e.last = ++failures;
	if (e.block == block) {
		++e.repeats;
		return;
	}
	write_count(e);
	e.block = block;
	e.repeats = 0;
	xer << e.block;
	xer.flush();
}

void http_failure_log::arrived(const request& r)
{
	bool wrote = false;
	for (auto it = series.begin(); it != series.end();) {
		if (it->second.r.file != r.file) {
			++it;
			continue;
		}
		wrote = wrote || it->second.repeats > 0;
		write_count(it->second);
		it = series.erase(it);
	}
	if (wrote) xer.flush();
}

void http_failure_log::flush()
{
	for (const auto& kv : series) write_count(kv.second);
	if (!series.empty()) xer.flush();
	series.clear();
}

void http_class::log_failure(down_class* d, const http_failure_log::request& r)
{
	std::ostringstream b;
	b << "HTTP Error for " << str_escaped(r.local) << "\n"
	  << "   server     =" << str_escaped(r.server) << "\n"
	  << "   file       =" << str_escaped(r.path) << "\n"
	  << "   IsDone     =" << (d->IsDone() ? 1 : 0) << "\n"
	  << "   IsComplete =" << (d->IsComplete() ? 1 : 0) << "\n"
	  << "   IsErr      =" << (d->IsErr() ? 1 : 0) << "\n"
	  << "   GetStat    =" << d->GetStat() << "\n"
	  << "   GetOSErr   =" << d->GetOSErr() << "\n"
	  << "   response   =" << str_escaped(d->reason) << " (#" << d->status << ")\n\n";
	logged.failed(r, b.str());
}

// The words for a transfer that ended without its file.
// No reply came: why the connection ended, and with whom.
static std::string unreached_words(down_class* d)
{
	int err = d->socket->GetCloseError();
	if (err == 0) err = d->socket->GetOSError();
	if (err == ECONNREFUSED) return d->peer() + " refuses the connection";
	if (err == ETIMEDOUT) return "the connection to " + d->peer() + " timed out";
	if (err == 0 || err == ECONNRESET || err == EPIPE) return d->peer() + " closed the connection without a reply";
	return "the connection to " + d->peer() + " failed: " + error_str(err);
}

static bool unreached(down_class* d)
{
	if (d == nullptr) return false;
	return d->socket == nullptr || (!d->headers_done && d->error == 0);
}

static std::string failure_words(down_class* d)
{
	if (d->socket == nullptr)
		return (d->via_proxy ? "the proxy's name " : "the server's name ") + d->peer_host + " cannot be found";
	if (d->headers_done && d->status == 407)
		return "the proxy wants a user name and password (#407), which the installer cannot give; "
		       "the proxy is set in the preferences";
	if (d->status >= 300 && d->status <= 399)
		return "the server sends a redirect (#" + std::to_string(d->status) + "), which is not followed";
	if (d->headers_done && (d->status < 200 || d->status > 299))
		return "the server answers #" + std::to_string(d->status) + " " + d->reason;
	if (!d->fault.empty()) return d->fault;
	if (d->over_bound && d->content_length == -1)
		return "the reply is larger than the installer accepts (more than " + std::to_string((long long)d->max_body) +
		       " bytes)";
	if (d->over_bound)
		return "the reply is larger than the file may be (" +
		       std::to_string((long long)std::max(d->content_length, d->received)) + " bytes or more)";
	if (d->error != 0) return "the transfer failed: " + error_str(d->error);
	if (!d->headers_done) return unreached_words(d);
	if (d->chunked)
		return "the reply ended before its last chunk, after " + std::to_string((long long)d->received) + " bytes";
	if (d->content_length == -1) return "the reply carries no length";
	return "the reply ended after " + std::to_string((long long)d->received) + " of " +
	       std::to_string((long long)d->content_length) + " bytes";
}

// The words for a transfer that nothing came through for 30 seconds.
static std::string timeout_words(down_class* d)
{
	if (d->GetStat() == 1) return "the connection to " + d->peer() + " timed out";
	if (!d->headers_done) return d->peer() + " sent no reply for 30 seconds";
	return "no data from the server for 30 seconds";
}

int http_class::fail_slot(int slot, const std::string& reason)
{
	failed_unreached[slot] = unreached(down_slots[slot]); // false without a transfer
	failure_reason[slot] = reason;
	body_rooms[slot].size = 0; // a partial body is nobody's
	drop_slot(slot);
	return 2;
}

void http_class::start_transfer(int slot, const std::string& server, const std::string& path,
                                const std::string& local, int64_t max_bytes, bool small_in_memory,
                                bool no_cache, size_t url_form_len)
{
	http_headers hdr;
	std::string version = build_name[0];
	hdr["Host"] = server;
	hdr["User-agent"] = "Installer-APL/" + version.substr(version.size() >= 4 ? version.size() - 4 : 0);
	hdr["Connection"] = "close";
	if (no_cache) {
		hdr["Cache-Control"] = "no-cache";
		hdr["Pragma"] = "no-cache"; // for HTTP/1.0 caches
	}
	// The room's last body goes: this transfer may write over it.
	body_in_memory[slot] = false;
	body_rooms[slot].size = 0;
	down_slots[slot] = new down_class(server.c_str(), 80, path.c_str(), false, hdr, nullptr, 0, local.c_str(),
	                                  url_form_len);
	if (max_bytes >= 0) down_slots[slot]->max_body = max_bytes;
	if (small_in_memory) {
		down_slots[slot]->room = &body_rooms[slot];
		down_slots[slot]->memory_max = memory_body_max;
	}
}

int http_class::step_transfer(int slot, const std::string& server, const std::string& path, const std::string& local,
                              size_t url_form_len)
{
	down_class* d = down_slots[slot];
	d->DoProcessing();

	bool over = d->socket == nullptr || d->error != 0 || d->IsComplete()
	         || d->socket->GetStatus() == PCSBSocket::status_Closed
	         || d->socket->GetStatus() == PCSBSocket::status_Error;
	if (!over) {
		if (xtim.act_time > d->last_activity + http_idle_timeout)
			return fail_slot(slot, timeout_words(d));
		return 0;
	}
	d->close_out(); // the file is whole only once it is closed
	// The file is the path without the mirror's part: arrived from any
	// mirror, it ends that file's series of failures.
	const http_failure_log::request r{server, path, local, path.substr(std::min(url_form_len, path.size()))};
	if (d->status >= 200 && d->status <= 299 && d->IsComplete() && !d->IsErr()) {
		failure_reason[slot].clear();
		failed_unreached[slot] = false;
		body_in_memory[slot] = d->in_memory;
		logged.arrived(r);
		drop_slot(slot);
		return 1;
	}
	log_failure(d, r);
	return fail_slot(slot, failure_words(d));
}

// Whatever a reply made the transfer throw, the program goes on: the
// transfer fails like any other and is tried again by its caller.
int http_class::fail_thrown(int slot, const std::string& local, const std::string& words)
{
	xer << "HTTP Error for " << str_escaped(local) << ": " << str_escaped(words) << "\n\n";
	xer.flush();
	if (down_slots[slot] != nullptr) down_slots[slot]->close_out();
	return fail_slot(slot, words);
}

int http_class::net_check(int slot, std::string server, std::string path, const std::string& local,
                          int64_t max_bytes, bool small_in_memory, bool no_cache, size_t url_form_len)
{
	if (slot < 0 || slot >= http_slot_count) {
		__VIDARU_alert(0, "Too many download objects requested!", "", "", "", t_exit, kSrc, __LINE__);
		return 2;
	}
	// The socket layer starts with the program's first call. The slots start
	// empty with their object, so nothing is cleared here: a transfer made
	// before this call would be lost and never closed.
	if (!ot_inited) {
		PCSBSocket::StartupNetworking(1);
		ot_inited = 1;
	}

	// A busy slot steps its own transfer whatever this call names: the
	// arguments serve only the failure log.
	if (down_slots[slot] == nullptr) {
		if (!server.empty() && server.back() == '/') {
			__VIDARU_alert(0, "net_check error! You have a dirchar at the end of the server name!",
			               "You should not!",
			               "Our convention is that a server name is simply a server name... with no slash!",
			               server, t_exit, kSrc, __LINE__);
			return 2;
		}
		if (path.empty() || path[0] != '/') {
			__VIDARU_alert(0, "net_check error! You do not have a dirchar at the beginning of the directory name!",
			               "You should!",
			               "Our convention is that a directory name does start with a slash because it must include the hard drive,which is a dir char on unix!",
			               path, t_exit, kSrc, __LINE__);
			return 2;
		}
	}
	try {
		if (down_slots[slot] == nullptr)
			start_transfer(slot, server, path, local, max_bytes, small_in_memory, no_cache, url_form_len);
		return step_transfer(slot, server, path, local, url_form_len);
	} catch (const std::bad_alloc&) {
		return fail_thrown(slot, local, "the installer ran out of memory for this transfer");
	} catch (const std::exception& e) {
		return fail_thrown(slot, local, std::string("the transfer stopped on an internal error (") + e.what() + ")");
	}
}

// ---------------------------------------------------------------------------
// retry_pacer

double retry_pacer::pause_after(int n)
{
	if (n <= 1) return 0;
	return std::min(retry_pause_max, std::ldexp(1.0, std::min(n - 2, 16)));
}

double (*retry_pacer::clock_hook)() = nullptr;

double retry_pacer::clock()
{
	if (clock_hook) return clock_hook();
	using namespace std::chrono;
	return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void retry_pacer::log_repeats(const std::string& item, item_state& s)
{
	if (s.repeats > 0)
		xer << "Retry: " << str_escaped(item) << " failed " << s.repeats << " more time"
		    << (s.repeats == 1 ? "" : "s") << " for the same reason: " << str_escaped(s.reason) << "\n";
	s.repeats = 0;
}

void retry_pacer::failed(const std::string& item, const std::string& reason, double now)
{
	item_state& s = items[item];
	++s.failures;
	s.next_try = now + pause_after(s.failures);
	if (s.failures > 1 && reason == s.reason) {
		++s.repeats;
		return;
	}
	log_repeats(item, s);
	s.reason = reason;
	xer << "Retry: " << str_escaped(item) << " failed: " << str_escaped(reason) << "\n";
	xer.flush();
}

void retry_pacer::succeeded(const std::string& item)
{
	auto it = items.find(item);
	if (it == items.end()) return;
	log_repeats(item, it->second);
	items.erase(it);
}

void retry_pacer::clear()
{
	for (auto& kv : items) log_repeats(kv.first, kv.second);
	items.clear();
}

double retry_pacer::wait_left(const std::string& item, double now) const
{
	auto it = items.find(item);
	return it == items.end() ? 0 : std::max(0.0, it->second.next_try - now);
}

int retry_pacer::failures(const std::string& item) const
{
	auto it = items.find(item);
	return it == items.end() ? 0 : it->second.failures;
}

std::string retry_pacer::reason(const std::string& item) const
{
	auto it = items.find(item);
	return it == items.end() ? std::string() : it->second.reason;
}

std::string retry_pacer::retry_text(const std::string& item, double now, const char* sep) const
{
	auto it = items.find(item);
	if (it == items.end()) return std::string();
	int wait = (int)std::ceil(wait_left(item, now));
	std::string when = wait > 0 ? "trying again in " + std::to_string(wait) + (wait == 1 ? " second" : " seconds")
	                            : "trying again now";
	return it->second.reason + sep + when + " (attempt " + std::to_string(it->second.failures + 1) + ").";
}

void http_class::net_wait(int ms)
{
	PCSBSocket* sockets[http_slot_count];
	int n = 0;
	for (down_class* d : down_slots)
		if (d && d->socket) sockets[n++] = d->socket;
	PCSBSocket::WaitForAny(sockets, n, ms);
}

int64_t http_class::net_bytes_in_flight() const
{
	int64_t sum = 0;
	for (const down_class* d : down_slots)
		if (d) sum += d->received + static_cast<int64_t>(d->recv_buf.size());
	return sum;
}
