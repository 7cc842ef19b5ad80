// Stands beside the fake driver as libcublas.so.13 so that a search for
// cuBLAS next to it never reaches the machine's real library, which must not
// meet a fake driver. It exports nothing yet.
