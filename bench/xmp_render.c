/* The measuring stick's side of bench/vs_libxmp.py: libxmp renders a module once through
 * (until it loops, or for at most --seconds) at 44100 Hz, 16-bit stereo with linear
 * interpolation, into a growing buffer in memory, as modplay --render does into its file.
 * The wall time runs from before the load to after the render, as modplay's own does.
 *
 * usage: xmp_render FILE [--seconds N] [--rate N]
 * prints: music_s=S wall_s=W x_real=X pcm_kb=K channels=C sum=N type=FORMAT
 */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xmp.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  const char* file = NULL;
  double limit = 600;
  int rate = 44100;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      limit = atof(argv[++i]);
    } else if (strcmp(argv[i], "--rate") == 0 && i + 1 < argc) {
      rate = atoi(argv[++i]);
    } else {
      file = argv[i];
    }
  }
  if (file == NULL) {
    fprintf(stderr, "usage: xmp_render FILE [--seconds N] [--rate N]\n");
    return 64;
  }

  const double start = Now();
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module(ctx, file) != 0) {
    fprintf(stderr, "xmp_render: cannot load %s\n", file);
    return 1;
  }
  if (xmp_start_player(ctx, rate, 0) != 0) {
    fprintf(stderr, "xmp_render: cannot start the player\n");
    return 1;
  }
  xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);

  /* 16-bit stereo: four bytes a frame. */
  const size_t limit_bytes = (size_t)(limit * rate) * 4;
  size_t size = 0, capacity = 1 << 20;
  char* pcm = malloc(capacity);
  struct xmp_frame_info info;
  while (size < limit_bytes && pcm != NULL) {
    if (xmp_play_frame(ctx) != 0) break;
    xmp_get_frame_info(ctx, &info);
    if (info.loop_count > 0) break;
    size_t n = (size_t)info.buffer_size;
    if (size + n > limit_bytes) n = limit_bytes - size;
    if (size + n > capacity) {
      while (size + n > capacity) capacity *= 2;
      pcm = realloc(pcm, capacity);
      if (pcm == NULL) break;
    }
    memcpy(pcm + size, info.buffer, n);
    size += n;
  }
  if (pcm == NULL) {
    fprintf(stderr, "xmp_render: out of memory\n");
    return 1;
  }

  struct xmp_module_info mi;
  xmp_get_module_info(ctx, &mi);
  const int channels = mi.mod->chn;
  char type[XMP_NAME_SIZE + 1];
  snprintf(type, sizeof type, "%s", mi.mod->type);
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  const double wall = Now() - start;

  /* A checksum of the samples keeps the copy from being optimised away. */
  unsigned sum = 0;
  for (size_t i = 0; i < size; i += 4096) sum += (unsigned char)pcm[i];
  free(pcm);
  const double music = (double)size / 4 / rate;
  printf("music_s=%.3f wall_s=%.4f x_real=%.1f pcm_kb=%zu channels=%d sum=%u type=%s\n", music,
         wall, wall > 0 ? music / wall : 0, size / 1024, channels, sum, type);
  return 0;
}
