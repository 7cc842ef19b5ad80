/* C functions of every shape the foreign-call tests use. */
#include <stdbool.h>
#include <stdint.h>
#include <string.h>

/* Strings and integers. */
int text_len_plus(const char* s, int n) { return (int)strlen(s) * 100 + n; }
const char* greeting(void) { return "hello from C"; } /* lives in this library */
const char* no_text(void) { return NULL; }
const char* echo_text(const char* s) { return s; }
char* upper_first(char* s) { /* writes into its argument: the engine passes a copy */
    if (s[0] >= 'a' && s[0] <= 'z') s[0] = (char)(s[0] - 'a' + 'A');
    return s;
}
double half_len(const char* s) { return (double)strlen(s) / 2.0; }

/* Results narrower than 64 bits. */
int minus10(int x) { return x - 10; }
unsigned minus10u(unsigned x) { return x - 10u; }
short minus10s(short x) { return (short)(x - 10); }
bool is_odd(int x) { return (x & 1) != 0; }
/* Hands back all 64 bits, so a narrower declared result must cut them. */
int64_t raw_bits(int64_t x) { return x; }

static int64_t remembered = 0;
void remember(int64_t x) { remembered = x; }
int64_t recall(void) { return remembered; }
int sum4(int a, int b, int c, int d) { return a + 10 * b + 100 * c + 1000 * d; }

/* Floats and doubles, and both mixed with integers. */
float halff(float x) { return x / 2.0f; }
float add3f(float a, float b, float c) { return a + b * 10.0f + c * 100.0f; }
double scale(int n, double x) { return n * x; }
float scalef(double x, int n) { return (float)(x * n); }
int floor_int(double x) { return (int)x; }
double mix4(float a, int64_t b, double c, float d) { return a + 10.0 * (double)b + 100.0 * c + 1000.0 * d; }
double mix4b(double a, float b, float c, int d) { return a + 10.0 * b + 100.0 * c + 1000.0 * d; }
double forty_two(void) { return 42.5; }
