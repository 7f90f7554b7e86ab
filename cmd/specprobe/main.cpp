// Entry of specprobe.
int main() { return 0; }
