#include "TextFormat.h"

#include <climits>
#include <cstring>

namespace {

// Appends to a buffer of size bytes, counting what did not fit.
struct TOut {
  char* out;
  size_t size;
  size_t length = 0;
  void Put(char c) {
    if (length + 1 < size) out[length] = c;
    ++length;
  }
  void Put(char c, size_t times) {
    while (times-- > 0) Put(c);
  }
  void Put(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(text[i]);
  }
};

// Reads a length modifier at p, if there is one, and says how many bits it
// gives an integer argument.
unsigned ReadLength(const char*& p, bool& given) {
  size_t bytes = 0, skip = 1;
  if (p[0] == 'h' && p[1] == 'h') bytes = sizeof(char), skip = 2;
  else if (p[0] == 'l' && p[1] == 'l') bytes = sizeof(long long), skip = 2;
  else if (*p == 'h') bytes = sizeof(short);
  else if (*p == 'l') bytes = sizeof(long);
  else if (*p == 'j') bytes = sizeof(long long);
  else if (*p == 'z') bytes = sizeof(size_t);
  else if (*p == 't') bytes = sizeof(ptrdiff_t);
  given = bytes != 0;
  if (!given) return CHAR_BIT * sizeof(int);
  p += skip;
  return static_cast<unsigned>(CHAR_BIT * bytes);
}

}  // namespace

size_t FormatArgs(char* out, size_t size, const char* pattern, const TFormatArg* args,
                  size_t count) {
  TOut o{out, size};
  size_t next = 0;
  const TFormatArg none{};
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (*p != '%') {
      o.Put(*p);
      continue;
    }
    const char* start = p++;
    bool left = false, zero = false;
    for (;; ++p) {
      if (*p == '-') left = true;
      else if (*p == '0') zero = true;
      else break;
    }
    size_t width = 0;
    for (; *p >= '0' && *p <= '9'; ++p) width = width * 10 + static_cast<size_t>(*p - '0');
    bool precise = false;
    size_t precision = 0;
    if (*p == '.') {
      precise = true;
      for (++p; *p >= '0' && *p <= '9'; ++p)
        precision = precision * 10 + static_cast<size_t>(*p - '0');
    }
    bool lengthGiven = false;
    const unsigned bits = ReadLength(p, lengthGiven);
    const char conversion = *p;
    if (conversion == '%' && p == start + 1) {
      o.Put('%');
      continue;
    }
    if (std::strchr("diuxXcs", conversion) == nullptr || conversion == '\0' ||
        (lengthGiven && (conversion == 'c' || conversion == 's'))) {
      // Not one the fixed texts use: shown as it stands.
      if (conversion == '\0') --p;
      o.Put(start, static_cast<size_t>(p - start) + 1);
      continue;
    }
    const TFormatArg& arg = next < count ? args[next] : none;
    ++next;
    if (conversion == 's') {
      const char* text = arg.IsText ? (arg.Text ? arg.Text : "(null)") : "";
      size_t n = std::strlen(text);
      if (precise && precision < n) n = precision;
      if (!left && width > n) o.Put(' ', width - n);
      o.Put(text, n);
      if (left && width > n) o.Put(' ', width - n);
      continue;
    }
    if (conversion == 'c') {
      if (!left && width > 1) o.Put(' ', width - 1);
      o.Put(static_cast<char>(arg.Bits));
      if (left && width > 1) o.Put(' ', width - 1);
      continue;
    }
    // The argument as the C library reads it: its lowest bits, signed for %d and %i.
    unsigned long long value = arg.IsText ? 0 : arg.Bits;
    if (bits < CHAR_BIT * sizeof value) value &= (1ull << bits) - 1;
    bool negative = false;
    if ((conversion == 'd' || conversion == 'i') && bits > 0 && (value >> (bits - 1)) & 1) {
      negative = true;
      value = (bits < CHAR_BIT * sizeof value ? (1ull << bits) : 0) - value;
    }
    const unsigned base = conversion == 'x' || conversion == 'X' ? 16 : 10;
    const char* digitsOf = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[CHAR_BIT * sizeof value];
    size_t n = 0;
    for (unsigned long long v = value; v != 0; v /= base) digits[n++] = digitsOf[v % base];
    const size_t shown = precise ? (precision > n ? precision : n) : (n > 0 ? n : 1);
    const size_t whole = shown + (negative ? 1 : 0);
    const size_t pad = width > whole ? width - whole : 0;
    if (!left && !(zero && !precise)) o.Put(' ', pad);
    if (negative) o.Put('-');
    if (!left && zero && !precise) o.Put('0', pad);
    o.Put('0', shown - n);
    while (n > 0) o.Put(digits[--n]);
    if (left) o.Put(' ', pad);
  }
  if (size > 0) out[o.length < size ? o.length : size - 1] = '\0';
  return o.length;
}
