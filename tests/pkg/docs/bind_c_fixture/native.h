/* A small C library that the bind-c tests compile, bind and call through
   the engine: every argument and result type a wrapper can carry. */
#ifndef NATIVE_H
#define NATIVE_H

#define NATIVE_VERSION 2
#define NATIVE_NAME "native\tlib"
#define NATIVE_RATIO .5f
/* A script string cannot hold it: left out. */
#define NATIVE_FORMAT "{name}"
enum native_mode { NATIVE_OFF, NATIVE_ON = 3, NATIVE_AUTO };

#ifdef __cplusplus
extern "C" {
#endif

int add(int a, int b);
int negate(int x);
double scale(double x, double factor);
float halve(float x);
double average(double a, double b, double c, double d);
const char* greeting(void);
char* shout(char* text);
/* Named as the script's library variable is. */
int text_length(const char* lib);
const char* pick(int index);
void remember(int value);
/* Strings and doubles cannot meet in one call: left as a comment. */
double parse_number(const char* text);

#ifdef __cplusplus
}
#endif

#endif
