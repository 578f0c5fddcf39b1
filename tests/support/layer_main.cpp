// The program of one layer's link check (tests/CMakeLists.txt): it links every
// unit of the layer with the layers below it alone, runs their start-up
// objects and exits.
int main() { return 0; }
