// The entry point of the window-free link checks: the program is never run, only linked.
int main() { return 0; }
