// Polled HTTP/1.1 GET client.
//
// down_class is one exchange over a non-blocking socket: look-up and connect at
// creation, then one small step per DoProcessing call, the body streamed into
// a local file or, when the caller allows it, into the slot's room in memory.
// http_class owns six transfer slots and answers net_check with
// 0 (working), 1 (file complete) or 2 (failed); callers poll it every frame.
#ifndef HTTP_H
#define HTTP_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "GenH/hl_string.h"

class PCSBSocket;

typedef std::map<std::string, std::string> http_headers;

// Header names are case-insensitive (HAProxy, say, writes them in lower
// case): a reply's fields are looked up without regard to letter case.
typedef std::map<std::string, std::string, no_case_compare_string> http_reply_headers;

// Largest response header (all blocks together) we accept before giving up.
const size_t http_max_header_bytes = 65536;

// Most body bytes taken from a reply whose caller set no bound (a reply
// without length that streams on would fill the disk).
const int64_t http_default_max_body = 256ll << 20;

// Bodies up to this size are kept in memory when the caller allows it
// (http_class::memory_body_max starts here): writing an archive to a file,
// reading it back and removing it costs more than holding it in a room that
// is reused. The four install streams hold at most four such bodies.
const int64_t http_memory_body_max = 32ll << 20;

// A slot's room is made at once for a body up to this size, and is then this
// large; past it, only for the second body too large for the room (see
// body_room::take).
const size_t http_small_body_max = 1u << 20;

// Seconds without body data after which net_check gives up on a transfer.
const float http_idle_timeout = 30.0f;

// Longest chunk-size or trailer line of a chunked reply.
const size_t http_chunk_line_max = 4096;

const int http_slot_count = 6;

// A slot's room for bodies in memory: reused from transfer to transfer and
// grown only for a larger body, on huge pages once past a small body.
struct body_room {
	char*  p = nullptr;
	size_t room = 0;	// usable bytes
	size_t size = 0;	// bytes of the body it holds
	bool   huge = false;	// from nedbigalloc
	bool   grow_next = false;	// a body too large for it went to the file
	body_room() = default;
	body_room(const body_room&) = delete;
	body_room& operator=(const body_room&) = delete;
	~body_room() { give_back(); }
	// Makes room for a body of n bytes (the old bytes are not kept): false
	// when it goes to the file instead.
	bool take(size_t n);
	void give_back();
};

// Reads a body sent with "Transfer-Encoding: chunked", piece by piece as it
// arrives. A hostile reply costs nothing: a size or trailer line past its
// bound, a size that is not hexadecimal or needs more than 15 digits, or
// chunk data not followed by CR LF makes it damaged; the caller bounds the
// body itself (chunk_left tells what the current chunk still announces).
class chunk_decoder {
public:
	enum phase { size_line, data, data_end, trailer, done, damaged };
	// Appends the body bytes among the n bytes to out; bytes after the
	// reply's end (or its damage) are ignored.
	void feed(const char* p, size_t n, std::vector<char>& out);
	phase state() const { return state_; }
	int64_t chunk_left() const { return left_; }

private:
	void take_line(std::string& line);
	phase size_of(const std::string& line);

	phase       state_ = size_line;
	int64_t     left_ = 0;		// bytes of the current chunk still to come
	std::string line_;		// the line read so far
	size_t      trailer_bytes_ = 0;
};

class down_class {
public:
	// The first url_form_len bytes of path are in URL form (HTTP_escape_path).
	down_class(const char* server, uint16_t port, const char* path, bool is_post,
	           const http_headers& req_headers, const char* body, int body_len,
	           const char* out_name, size_t url_form_len = 0);
	~down_class();

	void DoProcessing();
	// Closes the file written; a close that fails fails the transfer and
	// removes the file (its last bytes may be lost).
	void close_out();

	// 0 no socket, 1 connecting, 2 socket error, 3 closed,
	// 4 sending, 5 receiving the body, 6 waiting for the header block.
	int  GetStat();
	bool IsDone();
	// The whole body is in: its announced length, its last chunk, or, for a
	// reply without either, the server's close.
	bool IsComplete() const;
	bool IsErr();
	int  GetOSErr();

	PCSBSocket*       socket;
	std::vector<char> send_buf;
	std::vector<char> recv_buf;
	bool              headers_done;
	int               status;		// 0 no look-up, -1 until a status line, else HTTP status
	std::string       reason;
	http_reply_headers headers;		// of the block being read; first occurrence of a name wins,
	                                        // but Transfer-Encoding holds every field's codings, joined by ','
	FILE*             out_file;
	std::string       out_path;
	int               error;		// errno of the output file, or a program result code
	// Byte counts are 64-bit so that archives past 2 GB, and percentages of
	// anything past 21 MB, come out right.
	int64_t           content_length;	// -1 until "Content-Length" was read
	int64_t           received;		// body bytes written to out_file
	float             last_activity;	// clock act_time of the last body bytes
	// Most body bytes this transfer may write (default http_default_max_body);
	// a reply announcing or bringing more fails and its file is removed.
	int64_t           max_body;
	bool              over_bound = false;	// failed for bringing more than max_body
	bool              peer_closed = false;	// the other side closed the connection
	bool              chunked = false;	// the body comes in chunks
	bool              lengths_disagree = false;	// two Content-Length fields that differ
	chunk_decoder     chunks;
	std::string       fault;		// what was wrong with the reply, for the user
	bool              via_proxy = false;
	std::string       peer_host;		// the host the connection goes to: the proxy or the server
	uint16_t          peer_port = 0;	// and its port
	// "the server <name>" or "the proxy <name> (port <n>)", for the user.
	std::string       peer() const;
	// Set before the reply: with a room, a body announced at most memory_max
	// (and within max_body) goes there instead of the file; in_memory says
	// which it took. room->size counts the bytes received.
	body_room*        room = nullptr;
	int64_t           memory_max = 0;
	bool              in_memory = false;

private:
	down_class(const down_class&) = delete;
	down_class& operator=(const down_class&) = delete;

	void build_request(const char* server, const char* path, size_t url_form_len, bool is_post, bool proxied,
	                   const http_headers& req_headers, const char* body, int body_len);
	bool read_header_block();
	void take_header_line(const std::string& line);
	void continue_field(const std::string& line);
	void end_field();
	void headers_too_long();
	void refuse_reply(const std::string& why);
	void finish_header_block();
	bool take_framing();
	void write_body();
	void decode_chunks();
	void receive_into_room();
	void note_close();
	void fail_transfer(int err);
	void discard_out(int err);

	size_t header_bytes;	// header bytes consumed so far, every block included
	bool block_open = false;	// the status line of the block being read is in
	int version = 11;	// of the last status line: 10 * major + minor
	bool field_open = false;	// field_name and field_value wait for their folded lines
	std::string field_name;
	std::string field_value;
	std::vector<char> chunk_body;	// decode_chunks' other buffer
};

// The failure blocks of the transfers in Log.txt. A request (server, path,
// local file) that fails again with the same block is only counted; the
// count ("came N more times as above") is written when that series ends:
// the request fails another way, its file arrives by any request (from
// another mirror, on another slot), the transfers are dropped (flush: a new
// install, the end of the run), or too many series are open (the one that
// failed longest ago ends). A request's file is its path without the
// mirror's part.
class http_failure_log {
public:
	struct request {
		std::string server, path, local, file;
	};
	// The most series kept open at once.
	static constexpr size_t max_series = 256;

	void failed(const request& r, const std::string& block);
	void arrived(const request& r);
	void flush();
	size_t open_series() const { return series.size(); }

private:
	struct entry {
		request r;
		std::string block;
		int repeats = 0;
		uint64_t last = 0; // when it last failed, in failures logged
	};
	std::map<std::string, entry> series;
	uint64_t failures = 0;

	static void write_count(const entry& e);
	void end_oldest();
};

class http_class {
public:
	std::string proxy_host;		// empty = no proxy
	// The proxy's port is one setting, proxy_port_int; proxy_port is only
	// the preferences window's text for it (HTTP_proxy_port_text).
	std::string proxy_port;
	int         proxy_port_int = 0;	// the port in use; 0 = no proxy
	down_class* down_slots[http_slot_count] = {};

	// Slot 0 server list, 1 listing, 2..5 download streams. max_bytes bounds
	// the body (-1: http_default_max_body); it is taken when the transfer starts.
	// With small_in_memory a body up to memory_body_max may be kept in the
	// slot's room instead of local (body_room::take decides): after the
	// answer 1, body_in_memory[slot] says so and body(slot) holds it.
	// no_cache asks caches on the way for a fresh copy (Cache-Control and
	// Pragma "no-cache"): for files that change in place, such as lists.
	// url_form_len: how many leading bytes of path come from the server list
	// in URL form (see HTTP_escape_path).
	// Nothing thrown while a transfer is made or stepped leaves this call: the
	// transfer fails (2) with its cause.
	int net_check(int slot, std::string server, std::string path, const std::string& local,
	              int64_t max_bytes = -1, bool small_in_memory = false, bool no_cache = false,
	              size_t url_form_len = 0);

	// Largest body a transfer started from now on keeps in memory.
	int64_t memory_body_max = http_memory_body_max;

	// The body of the slot's last complete transfer, when it was kept in
	// memory (body_in_memory): it stays in the slot's room until the slot's
	// next transfer starts or the room is given back.
	std::string_view body(int slot) const { return {body_rooms[slot].p, body_rooms[slot].size}; }
	bool             body_in_memory[http_slot_count] = {};
	body_room        body_rooms[http_slot_count];

	// Gives back the rooms of the slots without a transfer in flight, so that
	// an idle program holds none.
	void give_back_rooms();

	// Drops every transfer in flight (partial files stay on disk) and gives
	// back every room; the counts of repeated failures go to Log.txt.
	void net_drop_all();

	// Waits up to ms milliseconds for any transfer in flight to have
	// something to do; at once when one has. Callers that poll in a loop
	// sleep here instead of spinning.
	void net_wait(int ms);
	// Bytes received so far by the transfers in flight.
	int64_t net_bytes_in_flight() const;

	// Why the slot's last transfer failed, in words for the screen ("" after
	// a success).
	std::string failure_reason[http_slot_count];
	// The slot's last transfer failed without a reply: the server or proxy
	// was not found, refused, did not answer or closed. The network or the
	// proxy setting is then the likely cause.
	bool failed_unreached[http_slot_count] = {};

private:
	// A file that keeps failing is logged once, with a count.
	http_failure_log logged;

	void drop_slot(int slot);
	int fail_slot(int slot, const std::string& reason);
	void start_transfer(int slot, const std::string& server, const std::string& path, const std::string& local,
	                    int64_t max_bytes, bool small_in_memory, bool no_cache, size_t url_form_len);
	int step_transfer(int slot, const std::string& server, const std::string& path, const std::string& local,
	                  size_t url_form_len);
	int fail_thrown(int slot, const std::string& local, const std::string& words);
	void log_failure(down_class* d, const http_failure_log::request& r);
};

extern http_class http;
extern std::vector<std::string> gProxyExclude;	// host endings that always go direct

bool        UseProxy(const std::string& host, uint16_t port);
uint16_t    ProxyPort(const std::string& host, uint16_t port);
const char* ProxyHost(const std::string& host, uint16_t port);

// The proxy port a text names: 0 (no proxy) for an empty text or "0", the
// number for 1 to 65535 (blanks around it allowed), -1 for anything else.
int         HTTP_proxy_port_of(const std::string& text);
// The text that shows a proxy port: empty when there is no proxy.
std::string HTTP_proxy_port_text(int port);

// ---------------------------------------------------------------------------
// retry_pacer: paces the attempts on items that keep failing (a file's
// archive, the server list, the listing) so that a broken mirror costs
// neither a busy loop nor a flooded Log.txt.
//   failed ........ records a failure; the first of each distinct reason of an
//                   item is logged, repeats are only counted
//   wait_left ..... seconds before the item may be tried again: none after
//                   the first failure (another mirror may serve it), then
//                   1, 2, 4 ... up to retry_pause_max
//   succeeded ..... the item arrived: its pause ends, pending counts are logged
//   retry_text .... the screen's line while the item waits
// Clock values are seconds of any steady clock (retry_pacer::clock()).
const double retry_pause_max = 30.0;

class retry_pacer {
public:
	void failed(const std::string& item, const std::string& reason, double now);
	void succeeded(const std::string& item);
	// Forgets every item (pending counts are logged first).
	void clear();

	double wait_left(const std::string& item, double now) const;
	int failures(const std::string& item) const;
	std::string reason(const std::string& item) const;
	// "<reason>: trying again in N seconds (attempt M)." or "" when the item
	// has not failed; sep stands between the reason and the rest.
	std::string retry_text(const std::string& item, double now, const char* sep = ": ") const;

	// Pause after n failures in a row.
	static double pause_after(int n);
	// Seconds of the system's steady clock, or of clock_hook when one is set
	// (tests move the time by hand).
	static double clock();
	static double (*clock_hook)();

private:
	struct item_state {
		int failures = 0;    // in a row
		int repeats = 0;     // of reason, not yet logged
		double next_try = 0; // clock time
		std::string reason;
	};
	std::map<std::string, item_state> items;

	static void log_repeats(const std::string& item, item_state& s);
};

// Percent-encodes every byte of a path but the unreserved characters and '/'.
// The first url_form_len bytes are a mirror's path as the server list writes
// it, in URL form: a '%' there followed by two hex digits is kept as it is.
std::string HTTP_escape_path(const std::string& path, size_t url_form_len = 0);

// Reads a reply's Content-Length: one run of decimal digits, blanks around
// it allowed, within 63 bits. False for anything else ("-5", "+5", "5, 5",
// "1e3", "", a control byte), which strtoll would read as some number.
bool HTTP_read_length(const std::string& text, int64_t* length);

// A name whose look-up failed is logged once until it is found again; this
// forgets every such name, so that the next failure is logged (for tests).
void HTTP_forget_unfound_hosts();

#endif
