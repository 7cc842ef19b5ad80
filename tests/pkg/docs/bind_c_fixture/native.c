#include "native.h"

#include <stdlib.h>
#include <string.h>

int add(int a, int b) { return a + b; }
int negate(int x) { return -x; }
double scale(double x, double factor) { return x * factor; }
float halve(float x) { return x / 2.0f; }
double average(double a, double b, double c, double d) { return (a + b + c + d) / 4.0; }
const char* greeting(void) { return "hello from native"; }

/* Upper-cases its argument in place: the engine hands over a copy. */
char* shout(char* text) {
    for (char* p = text; *p; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
    }
    return text;
}

int text_length(const char* text) { return (int)strlen(text); }

const char* pick(int index) {
    static const char* const names[] = {"zero", "one", "two"};
    return index >= 0 && index < 3 ? names[index] : "none";
}

/* The library is loaded for each call, so nothing could be kept here. */
void remember(int value) { (void)value; }
double parse_number(const char* text) { return strtod(text, NULL); }
