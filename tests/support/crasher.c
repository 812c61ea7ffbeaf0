/* Crashes on purpose: a write through a null pointer. Shows that a crash
   under the test runner ends at once and names the program. */
int main(void) {
  volatile int* nowhere = 0;
  *nowhere = 1;
  return 0;
}
