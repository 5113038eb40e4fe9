#pragma once
// Wavelet noise reduction and the transforms it stands on: separable 2-D wavelet transforms in
// place (plain, packet, and the four-tree dual-tree complex form), the filter pairs, signal
// extension, thresholding and the 2-D storage they work on. Research routines: no effect calls
// them.
//
// A 2-D array is what allocate_2d_float answers: row pointers into one block, a[row][column].
#include <cstdint>

// ---- Storage. `zero` asks for zeroed storage. When storage cannot be had (or the size is negative
// or too large) the allocators print "%10s: NULL pointer" with their name and the system error and
// answer nullptr; the caller gives up its work.
float** allocate_2d_float(int rows, int cols, bool zero);
double** allocate_2d_double(int rows, int cols, bool zero);
int** allocate_2d_int(int rows, int cols, bool zero);
// 1-D storage goes back with std::free.
float* allocate_1d_float(int n, bool zero);
double* allocate_1d_double(int n, bool zero);
int* allocate_1d_int(int n, bool zero);
unsigned char* allocate_1d_uchar(int n, bool zero);
void free_2d_float(float** a);
void free_2d_double(double** a);
void free_2d_int(int** a);

// ---- Filter pairs.
constexpr int kWavMaxTaps = 10;

// Tap j meets the sample at (current position + j − origin).
struct wav_taps {
    float c[kWavMaxTaps];
    int n;
    int origin;
};

// Analysis low and high pass, synthesis low and high pass. The low band takes the samples whose
// parity is `phase`, the high band the others. Periodic pairs transform the even part of an
// odd-length signal and carry its last sample into the low band (scaled by the low-pass gain);
// mirrored pairs take any length.
struct wav_filter {
    wav_taps lo, hi, lo_syn, hi_syn;
    bool periodic;
    int phase;
    float gain; // sum of the analysis low-pass taps
};

// The pairs by code: 'h' Haar, 'b' and 'j' the biorthogonal 9/7 pair (the lossy filters of
// JPEG 2000, scaled to a low-pass gain of √2 so that one threshold means the same on every
// level), 'd' the Daubechies 8-tap orthogonal pair, 'q' the 10-tap Q-shift pair of the dual-tree
// transform. `phase` (0 or 1) shifts the sampling by one sample; for 'q' it selects the
// time-reversed twin instead. Answers false for an unknown code or phase.
bool choose_filter(char code, int phase, wav_filter& out);

// The four pairs of a 2-D transform: along rows and along columns, at the finest level and at the
// further ones.
struct wav_filter_set {
    wav_filter row_first, col_first, row_rest, col_rest;
};

// ---- Signals. `out` holds n + 2 × ext samples, the signal starting at out[ext].
void extend_periodic(const float* x, int n, int ext, float* out);
// Phase 0: mirrored about the end samples (x[−1] = x[1]); 1: about the half-sample beyond them
// (x[−1] = x[0]); 2: the first at the left end, the second at the right. Any other phase prints
// "extend_mirror: illegal phase" and answers false with nothing written.
bool extend_mirror(const float* x, int n, int ext, int phase, float* out);

// How many samples of a length-n signal go to the low band.
int wav_low_count(int n, const wav_filter& f);
// One level of a signal: `lo` receives wav_low_count(n) samples, `hi` the rest.
void filter_n_decimate(const float* x, int n, float* lo, float* hi, const wav_filter& f);
void upsample_n_filter(const float* lo, const float* hi, int n, float* x, const wav_filter& f);

// One level over every row (or column) of a region: the low band goes to its first part, the
// high band after it.
void filt_n_dec_all_rows(float** a, int r0, int c0, int rows, int cols, const wav_filter& f);
void filt_n_dec_all_cols(float** a, int r0, int c0, int rows, int cols, const wav_filter& f);
void ups_n_filt_all_rows(float** a, int r0, int c0, int rows, int cols, const wav_filter& f);
void ups_n_filt_all_cols(float** a, int r0, int c0, int rows, int cols, const wav_filter& f);

// ---- 2-D transforms in place (`inverse` undoes the forward transform of the same arguments).
// Each level filters rows, then columns, and goes on with the low-low band; a level stops the
// descent once the band is a single sample.
void wav2d_inpl(float** a, int rows, int cols, int levels, const wav_filter_set& f, bool inverse);
// Size of the low-low band wav2d_inpl leaves.
void wav2d_low_size(int rows, int cols, int levels, const wav_filter_set& f, int* low_rows, int* low_cols);
// Wavelet packets: every band is split again at each of the first six levels; deeper levels split
// the low-low band only.
void wavpack2d_inpl(float** a, int rows, int cols, int levels, const wav_filter_set& f, bool inverse);

// Dual-tree complex transform. Four real trees: the finest level uses the 9/7 pair, rows shifted
// by one sample in trees 0 and 1 and columns in trees 0 and 2; further levels use the Q-shift pair,
// time-reversed along rows in trees 2 and 3 and along columns in trees 1 and 3. `out` receives
// tree 0 + tree 3, tree 0 − tree 3, tree 1 + tree 2, tree 1 − tree 2; the complex coefficients are
// (out[1], out[2]) and (out[0], out[3]). Answers false when storage cannot be had.
bool complex_wav_forw(float** in, int rows, int cols, int levels, float** out[4]);
bool complex_wav_inv(float** in[4], int rows, int cols, int levels, float** out);
bool complex_wav_pack_forw(float** in, int rows, int cols, int levels, float** out[4]);
bool complex_wav_pack_inv(float** in[4], int rows, int cols, int levels, float** out);

// ---- Thresholds. Each answers how many coefficients it zeroed.
// Zeroes every value with |c| ≤ T.
int hard_threshold(float** a, int rows, int cols, float T);
// Zeroes every complex coefficient (re, im) with re² + im² < T²; counts coefficients, not parts.
int hard_threshold_complex(float** re, float** im, int rows, int cols, float T);
// Limits to 0..255 and rounds half up.
void round_and_clip_to_0_255(float** a, int rows, int cols);

// ---- Denoisers.
// Cycle-spun 9/7 denoising of one plane in place (values 0..255): for the four one-sample shifts of
// rows and columns at the finest level, a 4-level transform, coefficients with |c| ≤ T zeroed, the
// inverse; the mean of the four, limited to 0..255 and rounded. Answers false, the plane untouched,
// when storage cannot be had.
bool wavelet_denoise(float** plane, int rows, int cols, float T);
// The same on the red, green and blue bytes of a picture in the working layout; the destination's
// alpha bytes are not written.
bool denoise_wav(const uint8_t* src, int width, int height, int src_bypr, uint8_t* dst, int dst_bypr, float T);
