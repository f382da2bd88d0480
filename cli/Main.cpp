#include <cstdio>

int main() {
  std::fputs("spindra-cli: not built yet\n", stderr);
  return 64;
}
