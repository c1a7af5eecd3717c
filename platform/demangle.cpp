// A small Itanium demangler over fixed buffers (see demangle.h). It knows
// the forms a stack trace meets: nested and local names, templates,
// substitutions, operators, lambdas, pointers to functions and clones.
// Anything else (expressions, arrays, member pointers, packs) declines,
// and the caller shows the mangled name.
#include "platform/demangle.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Text written into a caller's buffer; `full` once something did not fit.
struct text {
	char* s;
	size_t cap;
	size_t n;
	bool full;

	void add(const char* p, size_t k)
	{
		if (full || n + k >= cap) {
			full = true;
			return;
		}
		memcpy(s + n, p, k);
		n += k;
		s[n] = 0;
	}
	void add(const char* p) { add(p, strlen(p)); }
	char last() const { return n ? s[n - 1] : 0; }
};

// A piece of text kept for a back reference.
enum piece_kind : uint8_t {
	k_plain,
	k_infix,	// a function or array type: a pointer to it is written inside it
	k_pack,		// template arguments of a pack: only as an expansion
};

struct piece {
	uint32_t at, n;
	piece_kind kind;
};

struct builtin {
	char code;
	const char* name;
	const char* literal_suffix;	// for integer literals; null: "(type)value"
};

const builtin k_builtins[] = {
    {'v', "void", nullptr}, {'w', "wchar_t", nullptr}, {'b', "bool", nullptr},
    {'c', "char", nullptr}, {'a', "signed char", nullptr}, {'h', "unsigned char", nullptr},
    {'s', "short", nullptr}, {'t', "unsigned short", nullptr}, {'i', "int", ""},
    {'j', "unsigned int", "u"}, {'l', "long", "l"}, {'m', "unsigned long", "ul"},
    {'x', "long long", "ll"}, {'y', "unsigned long long", "ull"}, {'n', "__int128", nullptr},
    {'o', "unsigned __int128", nullptr}, {'f', "float", nullptr}, {'d', "double", nullptr},
    {'e', "long double", nullptr}, {'g', "__float128", nullptr}, {'z', "...", nullptr},
};

struct op {
	const char code[3];
	const char* name;
};

const op k_operators[] = {
    {"nw", " new"}, {"na", " new[]"}, {"dl", " delete"}, {"da", " delete[]"}, {"ps", "+"},
    {"ng", "-"}, {"ad", "&"}, {"de", "*"}, {"co", "~"}, {"pl", "+"}, {"mi", "-"}, {"ml", "*"},
    {"dv", "/"}, {"rm", "%"}, {"an", "&"}, {"or", "|"}, {"eo", "^"}, {"aS", "="}, {"pL", "+="},
    {"mI", "-="}, {"mL", "*="}, {"dV", "/="}, {"rM", "%="}, {"aN", "&="}, {"oR", "|="},
    {"eO", "^="}, {"ls", "<<"}, {"rs", ">>"}, {"lS", "<<="}, {"rS", ">>="}, {"eq", "=="},
    {"ne", "!="}, {"lt", "<"}, {"gt", ">"}, {"le", "<="}, {"ge", ">="}, {"ss", "<=>"},
    {"nt", "!"}, {"aa", "&&"}, {"oo", "||"}, {"pp", "++"}, {"mm", "--"}, {"cm", ","},
    {"pm", "->*"}, {"pt", "->"}, {"cl", "()"}, {"ix", "[]"}, {"qu", "?"},
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// What a name said about the function it names.
struct name_facts {
	bool templated = false;		// ends in template arguments
	bool no_return = false;		// a constructor, destructor or conversion
	char cv[32] = "";			// " const", " volatile", " &", ...
};

class demangler {
public:
	explicit demangler(const char* p) : p_(p) {}

	bool run(text& t)
	{
		if (p_[0] != '_' || p_[1] != 'Z')
			return false;
		p_ += 2;
		if (!encoding(t, true) || !clones(t))
			return false;
		return !bad_ && !t.full && *p_ == 0;
	}

private:
	const char* p_;
	bool bad_ = false;
	int depth_ = 0;
	char pool_[8192];
	size_t pool_n_ = 0;
	piece subs_[256];
	int nsubs_ = 0;
	piece args_[64];
	int nargs_ = 0;
	bool take_args_ = false;	// template arguments now parsed are the function's
	int arg_level_ = 0;

	bool fail()
	{
		bad_ = true;
		return false;
	}

	bool keep(const char* s, size_t n, piece* into)
	{
		if (pool_n_ + n > sizeof(pool_))
			return fail();
		memcpy(pool_ + pool_n_, s, n);
		*into = piece{(uint32_t)pool_n_, (uint32_t)n, k_plain};
		pool_n_ += n;
		return true;
	}

	// The text from `from` on is a substitution candidate.
	bool add_sub(const text& t, size_t from, piece_kind kind = k_plain)
	{
		if (t.full || nsubs_ == (int)(sizeof(subs_) / sizeof(subs_[0])))
			return fail();
		if (!keep(t.s + from, t.n - from, &subs_[nsubs_]))
			return false;
		subs_[nsubs_++].kind = kind;
		return true;
	}

	// A pack only where it is expanded; a function or array type only where
	// nothing is written around it.
	bool put(text& t, const piece& pc, bool wrapped)
	{
		if (pc.kind == k_pack ? !expanding_ : (pc.kind == k_infix && wrapped))
			return fail();
		t.add(pool_ + pc.at, pc.n);
		last_kind_ = pc.kind;
		return true;
	}

	// The kind of the last piece written or type made: an argument that is
	// a function or array type is kept as one.
	piece_kind last_kind_ = k_plain;

	bool expanding_ = false;	// in "Dp": a pack may be written
	int converting_ = 0;		// in a conversion operator's type
	bool wrapping_ = false;		// the next type is under a pointer, reference or qualifier

	bool number(long* v)
	{
		bool neg = *p_ == 'n';
		if (neg)
			++p_;
		if (!is_digit(*p_))
			return fail();
		long r = 0;
		while (is_digit(*p_)) {
			if (r > 100000000)
				return fail();
			r = r * 10 + (*p_++ - '0');
		}
		*v = neg ? -r : r;
		return true;
	}

	// "_" is 0, "<base 36>_" is that plus one.
	bool seq_id(int* v)
	{
		long r = 0;
		if (*p_ != '_') {
			while (is_digit(*p_) || is_upper(*p_)) {
				if (r > 100000)
					return fail();
				r = r * 36 + (is_digit(*p_) ? *p_ - '0' : *p_ - 'A' + 10);
				++p_;
			}
			++r;
		}
		if (*p_ != '_')
			return fail();
		++p_;
		*v = (int)r;
		return true;
	}

	bool source_name(text& t)
	{
		long len;
		if (!number(&len) || len <= 0 || (long)strnlen(p_, (size_t)len) < len)
			return fail();
		if (len >= 10 && strncmp(p_, "_GLOBAL__N", 10) == 0)
			t.add("(anonymous namespace)");
		else
			t.add(p_, (size_t)len);
		p_ += len;
		return true;
	}

	bool abi_tags(text& t)
	{
		while (*p_ == 'B') {
			++p_;
			t.add("[abi:");
			if (!source_name(t))
				return false;
			t.add("]");
		}
		return true;
	}

	// The class name a constructor or destructor at the end of t takes:
	// the last component, without its template arguments or tags.
	static void class_name(const text& t, size_t from, const char** s, size_t* n)
	{
		size_t start = from, end = t.n;
		if (end >= from + 2 && t.s[end - 1] == ':' && t.s[end - 2] == ':')
			end -= 2;	// the scope's "::" already written
		const size_t limit = end;
		int nest = 0;
		for (size_t i = from; i < limit; ++i) {
			char c = t.s[i];
			if (c == '<' || c == '(' || c == '[')
				++nest;
			else if (c == '>' || c == ')' || c == ']')
				--nest;
			else if (nest == 0 && c == ':' && i + 1 < limit && t.s[i + 1] == ':')
				start = i + 2;
		}
		for (size_t i = start; i < limit; ++i)
			if (t.s[i] == '<' || t.s[i] == '[') {
				end = i;
				break;
			}
		*s = t.s + start;
		*n = end - start;
	}

	bool unqualified_name(text& t, size_t scope, name_facts& f)
	{
		const char c = *p_;
		if (is_digit(c)) {
			if (!source_name(t))
				return false;
		} else if (c == 'L' && is_digit(p_[1])) {
			++p_;
			if (!source_name(t))
				return false;
		} else if (c == 'C' || c == 'D') {
			if (c == 'C' ? (p_[1] < '1' || p_[1] > '5') : (p_[1] < '0' || p_[1] > '5' || p_[1] == '3'))
				return fail();
			const char* s;
			size_t n;
			class_name(t, scope, &s, &n);
			char own[256];
			// An unnamed class or a lambda has no name of its own to give.
			if (n == 0 || n >= sizeof(own) || s[0] == '{')
				return fail();
			memcpy(own, s, n);
			if (c == 'D')
				t.add("~");
			t.add(own, n);
			p_ += 2;
			f.no_return = true;
		} else if (c == 'U') {
			if (!unnamed(t))
				return false;
		} else if (is_lower(c)) {
			if (!operator_name(t, f))
				return false;
		} else {
			return fail();
		}
		return abi_tags(t);
	}

	bool operator_name(text& t, name_facts& f)
	{
		if (p_[0] == 'c' && p_[1] == 'v') {
			p_ += 2;
			t.add("operator ");
			f.no_return = true;
			// Its template parameters would name arguments that follow it.
			const bool took = take_args_;
			take_args_ = false;
			++converting_;
			const bool ok = type(t);
			--converting_;
			take_args_ = took;
			return ok;
		}
		if (p_[0] == 'l' && p_[1] == 'i') {
			p_ += 2;
			t.add("operator\"\" ");
			return source_name(t);
		}
		for (const op& o : k_operators)
			if (p_[0] == o.code[0] && p_[1] == o.code[1]) {
				p_ += 2;
				t.add("operator");
				t.add(o.name);
				return true;
			}
		return fail();
	}

	static void add_number(text& t, unsigned long v)
	{
		char digits[24];
		int k = 0;
		do digits[k++] = (char)('0' + v % 10), v /= 10; while (v);
		while (k) t.add(&digits[--k], 1);
	}

	// "{lambda(int)#2}" and "{unnamed type#1}".
	bool unnamed(text& t)
	{
		const char kind = p_[1];
		if (kind != 'l' && kind != 't')
			return fail();
		p_ += 2;
		if (kind == 'l') {
			// Its parameters are not the function's template arguments.
			const bool took = take_args_;
			take_args_ = false;
			t.add("{lambda(");
			const bool ok = parameters(t, 'E');
			take_args_ = took;
			if (!ok)
				return false;
			++p_;
			t.add(")#");
		} else {
			t.add("{unnamed type#");
		}
		long n = 1;
		if (*p_ != '_') {
			if (!is_digit(*p_) || !number(&n))
				return fail();
			n += 2;
		}
		if (*p_ != '_')
			return fail();
		++p_;
		add_number(t, (unsigned long)n);
		t.add("}");
		return true;
	}

	// "Sa", "Ss", ...: in full as the scope of a constructor or destructor.
	bool std_abbreviation(text& t, char c, bool scope)
	{
		switch (c) {
		case 'a': t.add("std::allocator"); return true;
		case 'b': t.add("std::basic_string"); return true;
		case 's':
			t.add(scope ? "std::basic_string<char, std::char_traits<char>, std::allocator<char> >" : "std::string");
			return true;
		case 'i':
			t.add(scope ? "std::basic_istream<char, std::char_traits<char> >" : "std::istream");
			return true;
		case 'o':
			t.add(scope ? "std::basic_ostream<char, std::char_traits<char> >" : "std::ostream");
			return true;
		case 'd':
			t.add(scope ? "std::basic_iostream<char, std::char_traits<char> >" : "std::iostream");
			return true;
		default:
			return fail();
		}
	}

	// At 'S' but not "St": a back reference or a standard abbreviation.
	bool substitution(text& t, bool scope, bool* abbreviation, bool wrapped = false)
	{
		++p_;
		*abbreviation = is_lower(*p_);
		if (*abbreviation) {
			const char c = *p_++;
			return std_abbreviation(t, c, scope && (*p_ == 'C' || *p_ == 'D'));
		}
		int i;
		if (!seq_id(&i))
			return false;
		if (i >= nsubs_)
			return fail();
		return put(t, subs_[i], wrapped);
	}

	bool template_param(text& t, bool wrapped = false)
	{
		if (converting_)
			return fail();
		++p_;
		int i;
		if (!seq_id(&i))
			return false;
		if (i >= nargs_)
			return fail();
		return put(t, args_[i], wrapped);
	}

	bool template_args(text& t)
	{
		++p_;
		const bool record = take_args_ && arg_level_ == 0;
		if (record)
			nargs_ = 0;
		++arg_level_;
		if (t.last() == '<')
			t.add(" ");	// after "operator<"
		t.add("<");
		bool dropped = false;	// the last separator taken back
		for (bool first = true; *p_ != 'E'; first = false) {
			dropped = false;
			const size_t before = t.n;
			if (!first)
				t.add(", ");
			const size_t from = t.n;
			const bool pack = *p_ == 'J';
			last_kind_ = k_plain;
			if (!template_arg(t))
				return false;
			if (record) {
				if (nargs_ == (int)(sizeof(args_) / sizeof(args_[0])) || t.full)
					return fail();
				if (!keep(t.s + from, t.n - from, &args_[nargs_]))
					return false;
				args_[nargs_++].kind = pack ? k_pack : last_kind_ == k_infix ? k_infix : k_plain;
			}
			if (t.n == from && !first) {	// an empty pack: no separator
				t.n = before;
				t.s[t.n] = 0;
				dropped = true;
			}
		}
		++p_;
		--arg_level_;
		// As the runtime's demangler: no blank between ">>" where the
		// last argument was an empty pack.
		if (t.last() == '>' && !dropped)
			t.add(" ");
		t.add(">");
		return true;
	}

	bool template_arg(text& t)
	{
		if (*p_ == 'L')
			return literal(t);
		if (*p_ == 'J') {
			++p_;
			for (bool first = true; *p_ != 'E'; first = false) {
				if (*p_ == 'J' || *p_ == 0)
					return fail();
				if (!first)
					t.add(", ");
				if (!template_arg(t))
					return false;
			}
			++p_;
			return true;
		}
		return type(t);
	}

	bool literal(text& t)
	{
		++p_;
		const char c = *p_;
		if (c == 0)
			return fail();
		++p_;
		long v;
		if (c == 'b') {
			if (!number(&v) || (v != 0 && v != 1))
				return fail();
			t.add(v ? "true" : "false");
		} else {
			const builtin* b = nullptr;
			for (const builtin& k : k_builtins)
				if (k.code == c)
					b = &k;
			if (!b || c == 'v' || c == 'z' || c == 'f' || c == 'd' || c == 'e' || c == 'g')
				return fail();
			if (!b->literal_suffix) {
				t.add("(");
				t.add(b->name);
				t.add(")");
			}
			const char* from = p_;
			if (!number(&v))
				return false;
			if (*from == 'n')
				t.add("-"), ++from;
			t.add(from, (size_t)(p_ - from));
			if (b->literal_suffix)
				t.add(b->literal_suffix);
		}
		if (*p_ != 'E')
			return fail();
		++p_;
		return true;
	}

	// Types joined by ", " up to end (not taken); a lone "v" is none.
	bool parameters(text& t, char end)
	{
		if (*p_ == 'v' && (p_[1] == end || (end == 0 && p_[1] == '.'))) {
			++p_;
			return true;
		}
		for (bool first = true; *p_ != end && !(end == 0 && *p_ == '.'); first = false) {
			if (*p_ == 0)
				return fail();
			const size_t before = t.n;
			if (!first)
				t.add(", ");
			const size_t from = t.n;
			if (!type(t))
				return false;
			if (t.n == from && !first) {	// an empty pack: no separator
				t.n = before;
				t.s[t.n] = 0;
			}
		}
		return true;
	}

	// Keeps "a" "gap" "b" as one substitution candidate of the given kind.
	bool add_sub3(const text& t, size_t a, size_t a_end, const char* gap, size_t b, size_t b_end, piece_kind kind)
	{
		if (t.full || nsubs_ == (int)(sizeof(subs_) / sizeof(subs_[0])))
			return fail();
		piece x, y, z;
		if (!keep(t.s + a, a_end - a, &x) || !keep(gap, strlen(gap), &y) || !keep(t.s + b, b_end - b, &z))
			return false;
		subs_[nsubs_++] = piece{x.at, x.n + y.n + z.n, kind};
		return true;
	}

	// "F ret params E", bare ("ret (params)") or behind a pointer or
	// reference ("ret (*)(params)"); the function type is a candidate itself.
	bool function_type(text& t, const char* declarator)
	{
		++p_;
		if (*p_ == 'Y')
			++p_;
		const size_t ret = t.n;
		if (!wrapped_type(t))
			return false;
		const size_t ret_end = t.n;
		t.add(" (");
		if (*declarator) {
			t.add(declarator);
			t.add(")(");
		}
		const size_t params = t.n;
		if (!parameters(t, 'E'))
			return false;
		if (*p_ != 'E')
			return fail();
		++p_;
		t.add(")");
		last_kind_ = k_infix;
		return add_sub3(t, ret, ret_end, " (", params, t.n, k_infix);
	}

	// "A size _ element", bare ("char [4]") or behind a pointer or reference
	// ("char (*) [4]"); the array type is a candidate itself.
	bool array_type(text& t, const char* declarator)
	{
		++p_;
		const char* size = p_;
		while (is_digit(*p_))
			++p_;
		const size_t size_n = (size_t)(p_ - size);
		if (size_n == 0 || *p_ != '_')
			return fail();
		++p_;
		const size_t elem = t.n;
		if (!wrapped_type(t))
			return false;
		const size_t elem_end = t.n;
		t.add(" ");
		if (*declarator) {
			t.add("(");
			t.add(declarator);
			t.add(") ");
		}
		const size_t dims = t.n;
		t.add("[");
		t.add(size, size_n);
		t.add("]");
		last_kind_ = k_infix;
		return add_sub3(t, elem, elem_end, " ", dims, t.n, k_infix);
	}

	// A reference to a reference (through a template argument) collapses:
	// && to && stays &&, any other pair is &.
	static void add_reference(text& t, const char* mark)
	{
		if (mark[0] != '&' || t.last() != '&') {
			t.add(mark);
			return;
		}
		const bool inner_double = t.n >= 2 && t.s[t.n - 2] == '&';
		if (inner_double && mark[1] == 0)
			t.s[--t.n] = 0;
	}

	bool type(text& t)
	{
		if (++depth_ > 64)
			return fail();
		const bool wrapped = wrapping_;
		wrapping_ = false;
		const bool ok = type_inner(t, wrapped);
		--depth_;
		return ok;
	}

	// The type under a pointer, reference or qualifier.
	bool wrapped_type(text& t)
	{
		wrapping_ = true;
		return type(t);
	}

	bool type_inner(text& t, bool wrapped)
	{
		const char c = *p_;
		for (const builtin& b : k_builtins)
			if (b.code == c) {
				++p_;
				t.add(b.name);
				return true;
			}
		const size_t from = t.n;
		switch (c) {
		case 'r':
		case 'V':
		case 'K': {
			bool r = false, v = false, k = false;
			if (*p_ == 'r') r = true, ++p_;
			if (*p_ == 'V') v = true, ++p_;
			if (*p_ == 'K') k = true, ++p_;
			if (*p_ == 'F' || *p_ == 'A' || !wrapped_type(t))
				return fail();
			if (k) t.add(" const");
			if (v) t.add(" volatile");
			if (r) t.add(" restrict");
			return add_sub(t, from);
		}
		case 'P':
		case 'R':
		case 'O': {
			const char* mark = c == 'P' ? "*" : c == 'R' ? "&" : "&&";
			++p_;
			// A pointer to a function or array is written inside it: it
			// takes no further pointer or qualifier.
			if ((*p_ == 'F' || *p_ == 'A') && wrapped)
				return fail();
			if (*p_ == 'F') {
				if (!function_type(t, mark))
					return false;
				last_kind_ = k_infix;
				return add_sub(t, from, k_infix);
			} else if (*p_ == 'A') {
				if (!array_type(t, mark))
					return false;
				last_kind_ = k_infix;
				return add_sub(t, from, k_infix);
			} else {
				if (!wrapped_type(t))
					return false;
				add_reference(t, mark);
			}
			return add_sub(t, from);
		}
		case 'N':
		case 'Z':
		case '0': case '1': case '2': case '3': case '4':
		case '5': case '6': case '7': case '8': case '9': {
			name_facts f;
			if (!name(t, f))
				return false;
			return add_sub(t, from);
		}
		case 'S': {
			const char next = p_[1];
			if (is_digit(next) || next == '_' || is_upper(next)) {
				bool abbreviation;
				if (!substitution(t, false, &abbreviation, wrapped))
					return false;
				if (*p_ != 'I')
					return true;
				return template_args(t) && add_sub(t, from);
			}
			if (next == 0)
				return fail();
			const bool plain_abbreviation = next != 't' && p_[2] != 'I';
			name_facts f;
			if (!name(t, f))
				return false;
			return plain_abbreviation ? true : add_sub(t, from);
		}
		case 'T': {
			if (!template_param(t, wrapped))
				return false;
			// A pack or a function type stays one in later references too.
			if (!add_sub(t, from, last_kind_))
				return false;
			if (*p_ == 'I')
				return template_args(t) && add_sub(t, from);
			return true;
		}
		case 'F':
		case 'A':
			if (wrapped)
				return fail();
			return c == 'F' ? function_type(t, "") : array_type(t, "");
		case 'D': {
			if (p_[1] == 'p') {
				// A pack expansion of a template parameter: its arguments.
				p_ += 2;
				if (*p_ != 'T' || expanding_ || wrapped)
					return fail();
				expanding_ = true;
				const bool ok = type(t);
				expanding_ = false;
				return ok && add_sub(t, from, k_pack);
			}
			const char* name = nullptr;
			switch (p_[1]) {
			case 'n': name = "decltype(nullptr)"; break;
			case 'i': name = "char32_t"; break;
			case 's': name = "char16_t"; break;
			case 'u': name = "char8_t"; break;
			case 'a': name = "auto"; break;
			case 'c': name = "decltype(auto)"; break;
			default: return fail();
			}
			p_ += 2;
			t.add(name);
			return true;
		}
		default:
			return fail();
		}
	}

	bool name(text& t, name_facts& f)
	{
		if (++depth_ > 64)
			return fail();
		const bool ok = name_inner(t, f);
		--depth_;
		return ok;
	}

	bool name_inner(text& t, name_facts& f)
	{
		const size_t from = t.n;
		switch (*p_) {
		case 'N':
			return nested(t, f);
		case 'Z':
			return local(t, f);
		case 'S':
			if (p_[1] == 't') {
				p_ += 2;
				t.add("std::");
				if (!unqualified_name(t, from, f))
					return false;
			} else {
				bool abbreviation;
				if (!substitution(t, false, &abbreviation))
					return false;
				if (*p_ != 'I')
					return true;
				f.templated = true;
				return template_args(t);
			}
			break;
		default:
			if (!unqualified_name(t, from, f))
				return false;
		}
		if (*p_ == 'I') {
			if (!add_sub(t, from))
				return false;
			f.templated = true;
			return template_args(t);
		}
		return true;
	}

	bool nested(text& t, name_facts& f)
	{
		++p_;
		char* cv = f.cv;
		if (*p_ == 'r') strcat(cv, " restrict"), ++p_;
		if (*p_ == 'V') strcat(cv, " volatile"), ++p_;
		if (*p_ == 'K') strcat(cv, " const"), ++p_;
		if (*p_ == 'R') strcat(cv, " &"), ++p_;
		else if (*p_ == 'O') strcat(cv, " &&"), ++p_;
		const size_t from = t.n;
		for (bool first = true; *p_ != 'E'; first = false) {
			const char c = *p_;
			f.templated = false;
			if (c != 'I')
				f.no_return = false;
			if (c == 0)
				return fail();
			if (c == 'S') {
				if (!first)
					return fail();
				if (p_[1] == 't') {
					p_ += 2;
					t.add("std");
					continue;
				}
				bool abbreviation;
				if (!substitution(t, true, &abbreviation))
					return false;
				continue;
			}
			if (c == 'I') {
				if (first || !template_args(t))
					return fail();
				f.templated = true;
			} else if (c == 'T') {
				if (!first || !template_param(t))
					return fail();
			} else {
				if (!first)
					t.add("::");
				if (!unqualified_name(t, from, f))
					return false;
			}
			if (*p_ != 'E' && !add_sub(t, from))
				return false;
		}
		++p_;
		return true;
	}

	// "function::entity", with the discriminator dropped.
	// A local name's function has template arguments of its own for the
	// entity; unless it is the name being demangled, the outer ones come
	// back after it.
	bool local(text& t, name_facts& f)
	{
		const int level = arg_level_;
		if (take_args_ && level == 0)
			return local_inner(t, f);
		piece outer[sizeof(args_) / sizeof(args_[0])];
		const int n = nargs_;
		memcpy(outer, args_, sizeof(args_));
		arg_level_ = 0;
		const bool took = take_args_;
		const bool ok = local_inner(t, f);
		take_args_ = took;
		arg_level_ = level;
		nargs_ = n;
		memcpy(args_, outer, sizeof(args_));
		return ok;
	}

	bool local_inner(text& t, name_facts& f)
	{
		++p_;
		if (!encoding(t, false, false) || *p_ != 'E')
			return fail();
		++p_;
		t.add("::");
		if (*p_ == 's') {
			++p_;
			t.add("string literal");
		} else if (*p_ == 'd') {
			return fail();
		} else {
			name_facts inner;
			if (!name(t, inner))
				return false;
			f = inner;
		}
		long d;
		if (*p_ == '_') {
			++p_;
			if (*p_ == '_') {
				++p_;
				if (!number(&d) || *p_ != '_')
					return fail();
				++p_;
			} else if (is_digit(*p_)) {
				++p_;
			} else {
				return fail();
			}
		}
		return true;
	}

	bool special(text& t)
	{
		const char a = p_[0], b = p_[1];
		p_ += 2;
		long n;
		if (a == 'G' && b == 'V') {
			name_facts f;
			t.add("guard variable for ");
			return name(t, f);
		}
		if (a != 'T')
			return fail();
		switch (b) {
		case 'V': t.add("vtable for "); return type(t);
		case 'T': t.add("VTT for "); return type(t);
		case 'I': t.add("typeinfo for "); return type(t);
		case 'S': t.add("typeinfo name for "); return type(t);
		case 'H': {
			name_facts f;
			t.add("TLS init function for ");
			return name(t, f);
		}
		case 'W': {
			name_facts f;
			t.add("TLS wrapper function for ");
			return name(t, f);
		}
		case 'h':
			if (!number(&n) || *p_++ != '_')
				return fail();
			t.add("non-virtual thunk to ");
			return encoding(t, true);
		case 'v':
			if (!number(&n) || *p_++ != '_' || !number(&n) || *p_++ != '_')
				return fail();
			t.add("virtual thunk to ");
			return encoding(t, true);
		default:
			return fail();
		}
	}

	bool encoding(text& t, bool top, bool with_return = true)
	{
		if (++depth_ > 16)
			return fail();
		const bool ok = encoding_inner(t, top, with_return);
		--depth_;
		return ok;
	}

	// with_return: a template function's return type is shown (not when it
	// is the scope of a local name).
	bool encoding_inner(text& t, bool top, bool with_return)
	{
		if (top && ((p_[0] == 'T' && p_[1]) || (p_[0] == 'G' && p_[1] == 'V')))
			return special(t);
		const size_t from = t.n;
		name_facts f;
		const bool took = take_args_;
		take_args_ = true;
		const bool named = name(t, f);
		// Template arguments in the types that follow are not the function's.
		take_args_ = false;
		const bool ok = named && function_rest(t, top, with_return, from, f);
		take_args_ = took;
		return ok;
	}

	bool function_rest(text& t, bool top, bool with_return, size_t from, const name_facts& f)
	{
		if (*p_ == 0 || *p_ == 'E' || *p_ == '.')
			return true;	// data, not a function
		if (f.templated && !f.no_return) {
			// The return type comes first: written after the name, then turned round.
			const size_t name_end = t.n;
			if (!type(t))
				return false;
			if (!with_return) {
				t.n = name_end;
				t.s[t.n] = 0;
			} else {
				t.add(" ");
				if (t.full)
					return fail();
				std::rotate(t.s + from, t.s + name_end, t.s + t.n);
			}
		}
		t.add("(");
		if (!parameters(t, top ? 0 : 'E'))
			return false;
		t.add(")");
		t.add(f.cv);
		return true;
	}

	// ".cold", ".constprop.0", ...: " [clone .cold]" each.
	bool clones(text& t)
	{
		while (*p_ == '.') {
			const char* from = p_++;
			if (!is_lower(*p_) && *p_ != '_')
				return fail();
			while (is_lower(*p_) || is_upper(*p_) || *p_ == '_')
				++p_;
			while (*p_ == '.' && is_digit(p_[1])) {
				++p_;
				while (is_digit(*p_))
					++p_;
			}
			t.add(" [clone ");
			t.add(from, (size_t)(p_ - from));
			t.add("]");
		}
		return true;
	}
};

} // namespace

bool PLT_demangle(const char* mangled, char* out, size_t out_len)
{
	if (!mangled || !out || out_len == 0)
		return false;
	text t{out, out_len, 0, false};
	out[0] = 0;
	demangler d(mangled);
	return d.run(t);
}
