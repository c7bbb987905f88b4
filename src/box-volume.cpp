// SPDX-License-Identifier: MIT
// box-volume: ask for the three dimensions of a box and print its volume,
// computed in single precision.

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

// The volume is (A * B) * c in IEEE 754 binary32 with each product rounded
// once, and it must print the same digits on every target.  The stores to
// binary32 below keep each product as written under any flags.  Refuse the
// settings that would still break it: fast or unsafe math flushes
// subnormal values to zero, and fast or finite math drops the test for a
// NaN, which would then print with its sign.
static_assert(std::numeric_limits<float>::is_iec559 &&
		  std::numeric_limits<float>::digits == 24,
	      "float must be IEEE 754 binary32");
#if defined(__FAST_MATH__) || defined(_M_FP_FAST) ||                           \
    (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__) ||                 \
    defined(__ASSOCIATIVE_MATH__)
#error "box-volume must be built without fast or finite floating-point math"
#endif

namespace
{

const char program[] = "box-volume";

// Where floats are evaluated in a wider format (the x87 unit of 32-bit x86),
// a product stays in an 80-bit register, with more precision and range than
// a float has, and not every C++ compiler has a flag that stops it.  A store
// to memory rounds it to binary32, so the code forces each rounding itself
// and the build accepts every target.  Elsewhere the store costs next to
// nothing.
float to_binary32(float x)
{
	const volatile float stored = x;
	return stored;
}

// The system's text for the error that errno holds.  A C library need not
// set errno for every failure, and "Success" would be a lie.
const char *reason()
{
	return errno != 0 ? std::strerror(errno) : "unknown error";
}

// A prompt must be seen before its read waits, and a result that never
// reached its destination must not end in success.
bool flush_output()
{
	errno = 0;
	if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)
		return true;
	std::fprintf(stderr, "\n%s: cannot write the output: %s\n", program,
		     reason());
	return false;
}

// The longest answer that is read: as many bytes as a line of a Linux
// terminal holds before its line feed.  A longer one is refused rather
// than read on, so that no input, however long, takes more memory.
constexpr int longest = 4095;

// Whether all of WORD, which ends at END, is a number.  C reads "%f" as
// strtod reads a number, but a C library's scanf may stop short of that or
// run past it; strtof alone says the same on every target.
bool number(const char *word, const char *end, float *value)
{
	char *taken = nullptr;
	*value = std::strtof(word, &taken);
	return taken == end;
}

// The answer WORD of LENGTH bytes as a diagnostic shows it, quoted.  It is
// the typist's, so only its first bytes are shown, and any byte but
// printable ASCII as an escape, as are the quote and the backslash: no
// answer can move a terminal's cursor or change what it shows.
const char *shown(const char *word, std::size_t length)
{
	const std::size_t most = 16;
	static const char hex[] = "0123456789abcdef";
	static char text[(4 * most) + sizeof "\"\"..."];
	char *end = text;
	*end++ = '"';
	for (std::size_t i = 0; i < length && i < most; ++i) {
		const int ch = static_cast<unsigned char>(word[i]);
		if (ch == '"' || ch == '\\') {
			*end++ = '\\';
			*end++ = static_cast<char>(ch);
		} else if (ch < ' ' || ch > '~') {
			*end++ = '\\';
			*end++ = 'x';
			*end++ = hex[ch >> 4];
			*end++ = hex[ch & 15];
		} else {
			*end++ = static_cast<char>(ch);
		}
	}
	*end++ = '"';
	if (length > most) {
		std::memcpy(end, "...", 3);
		end += 3;
	}
	*end = '\0';
	return text;
}

// Says that the answer WORD, of LENGTH bytes, for the operand NAME is not a
// number, and shows it, so that the user sees why, and why it was this
// operand.  No answer takes a comma, whatever it was meant to be, and one
// hint says so for all: a decimal comma, a thousands separator, the comma
// of a list or a stray one.  It names the thousands, so that whoever typed
// 1,000 for a thousand does not type 1.000, which is 1.
void not_a_number(const char *name, const char *word, std::size_t length)
{
	const bool comma = std::memchr(word, ',', length) != nullptr;
	std::fprintf(stderr, "\n%s: %s is not a number: %s%s\n", program, name,
		     shown(word, length),
		     comma ? "; no answer takes a comma: a point marks "
			     "decimals, nothing groups thousands, white space "
			     "separates answers"
			   : "");
}

// Reads the answer for the operand NAME: the word typed for it, from its
// first byte that is not white space to the next white space or the end of
// the input.  An operand that could not be read has no value, so the
// dialogue stops at the first one rather than print a volume made up from
// it.
bool ask(const char *name, float *operand)
{
	std::printf("\nInput %s : ", name);
	if (!flush_output())
		return false;

	char word[longest + 1];
	std::size_t length = 0;
	errno = 0;
	int ch = 0;
	do
		ch = std::getchar();
	while (ch != EOF && std::isspace(ch));
	while (ch != EOF && !std::isspace(ch) && length < longest) {
		word[length++] = static_cast<char>(ch);
		ch = std::getchar();
	}
	word[length] = '\0';

	if (ch == EOF && std::ferror(stdin)) {
		std::fprintf(stderr, "\n%s: cannot read the input: %s\n",
			     program, reason());
		return false;
	}
	if (length == 0) {
		std::fprintf(stderr, "\n%s: the input ended before %s\n",
			     program, name);
		return false;
	}
	// What ended the answer, or the byte past the longest, is left for
	// whatever reads the input next.
	if (ch != EOF)
		std::ungetc(ch, stdin);
	if (ch != EOF && !std::isspace(ch)) {
		std::fprintf(stderr,
			     "\n%s: %s is too long: %s; an answer holds at "
			     "most %d bytes\n",
			     program, name, shown(word, length), longest);
		return false;
	}
	float value = 0;
	if (!number(word, word + length, &value)) {
		not_a_number(name, word, length);
		return false;
	}
	*operand = value;
	return true;
}

} // namespace

int main()
{
	// Buffers of the program's own, so that a run allocates nothing; the
	// whole of the output fits in the first.  A terminal hands over one
	// line a read, and a Linux terminal's line holds at most 4096 bytes:
	// the line that answers the last prompt is taken in whole, so none of
	// what was typed on it is left for whatever reads the terminal next.
	static char output[256];
	static char input[longest + 1];
	std::setvbuf(stdout, output, _IOFBF, sizeof output);
	std::setvbuf(stdin, input, _IOFBF, sizeof input);

	std::fputs("--------------------------------", stdout);
	std::fputs("\nProgram :Finding the area of a cube Volume", stdout);

	float A;
	float B;
	float c;
	if (!ask("A", &A) || !ask("B", &B) || !ask("c", &c))
		return 1;

	const float result = to_binary32(to_binary32(A * B) * c);

	// The sign of a NaN means nothing, and processors differ in the sign of
	// the NaN they make: "-nan" would read like a negative volume.
	const double volume = std::isnan(result) ? std::fabs(result) : result;

	std::printf("\nResult : %.2f", volume);
	std::fputs("\nBy : Belworimostec Quembro No.12", stdout);
	return flush_output() ? 0 : 1;
}
