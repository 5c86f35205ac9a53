// The demo's game client: a tiny program that shows the arguments the launcher gave it.
#include <cstdio>

int main(int argc, char** argv) {
  std::printf("Ostrel: Pyreclash (demo build)");
  for (int i = 1; i < argc; ++i) std::printf(" %s", argv[i]);
  std::printf("\n");
  return 0;
}
