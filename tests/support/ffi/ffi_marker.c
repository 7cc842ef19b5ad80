/* Loading this library runs code at once: its constructor writes the file
   ffi_marker.txt in the current folder. */
#include <stdio.h>

__attribute__((constructor)) static void leave_marker(void) {
    FILE* f = fopen("ffi_marker.txt", "w");
    if (f) {
        fputs("constructor ran\n", f);
        fclose(f);
    }
}

int marker_value(void) { return 7; }
