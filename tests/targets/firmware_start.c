/* The entry of a bare-metal program that qemu-user runs: the check of
   check_linked.c, its result handed to the exit system call (qemu-user takes
   the Linux call numbers whatever the program was built for). */
int start(void);

void _start(void) {
  const int status = start();
#if defined(__arm__)
  register int code __asm__("r0") = status;
  __asm__ volatile("mov r7, #1\n\tsvc 0" : : "r"(code) : "r7", "memory");
#elif defined(__riscv)
  register long code __asm__("a0") = status;
  register long call __asm__("a7") = 93;
  __asm__ volatile("ecall" : : "r"(code), "r"(call) : "memory");
#else
#error "no exit call for this machine"
#endif
  for (;;) {
  }
}
