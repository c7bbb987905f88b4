// SPDX-License-Identifier: MIT
// box-volume: ask for the three dimensions of a box and print its volume,
// computed in single precision.

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

// The volume is (A * B) * c in IEEE 754 binary32 with each product rounded
// once, and it must print the same digits on every target.  Refuse the
// settings under which the compiler would not honour that: fast or unsafe
// math may reassociate the products and flush tiny values to zero, and
// finite math may drop the test for a NaN, which would then print with its
// sign.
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
	volatile float stored = x;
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

// Says what stands where the number for NAME was wanted, which the read
// left in the input: the answer's characters up to the next white space,
// so that the user sees why, and why it was this operand.  They are the
// typist's, so only the first few are shown, and any byte but printable
// ASCII as an escape, as are the quote and the backslash: no answer can
// move a terminal's cursor or change what it shows.
void not_a_number(const char *name)
{
	enum { most = 16 };
	static const char hex[] = "0123456789abcdef";
	char shown[4 * most + 1];
	char *end = shown;
	int ch = 0;
	int count = 0;
	while ((ch = std::getchar()) != EOF && !std::isspace(ch) &&
	       count < most) {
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
		++count;
	}
	*end = '\0';
	const bool cut = ch != EOF && !std::isspace(ch);

	if (count == 0) {
		// The read took the start of a number (a sign, a point, "0x")
		// and found nothing after it.
		std::fprintf(stderr,
			     "\n%s: %s is not a number: it ends before its "
			     "digits\n",
			     program, name);
		return;
	}
	// Past A, a number came before the comma: a decimal comma.
	const bool comma = shown[0] == ',' && std::strcmp(name, "A") != 0;
	std::fprintf(stderr, "\n%s: %s is not a number: \"%s\"%s%s\n", program,
		     name, shown, cut ? "..." : "",
		     comma ? "; a number takes a decimal point, not a comma"
			   : "");
}

// An operand that could not be read has no value, so the dialogue stops at
// the first one rather than print a volume made up from it.
bool ask(const char *name, float *operand)
{
	std::printf("\nInput %s : ", name);
	if (!flush_output())
		return false;
	errno = 0;
	switch (std::scanf("%f", operand)) {
	case 1:
		return true;
	case 0:
		not_a_number(name);
		return false;
	}
	// No number came: either the input ended, or the read failed, which
	// need not set the stream's error flag (glibc, out of memory for an
	// answer too long to hold, sets neither flag).
	if (std::feof(stdin) && !std::ferror(stdin))
		std::fprintf(stderr, "\n%s: the input ended before %s\n",
			     program, name);
	else
		std::fprintf(stderr, "\n%s: cannot read the input: %s\n",
			     program, reason());
	return false;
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
	static char input[4096];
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
