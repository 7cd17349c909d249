// talvo-widgets: placeholder until the program is assembled.
int main() { return 0; }
