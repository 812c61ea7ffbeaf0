// The installed product's main program in end-to-end runs: it only has to
// exist and carry a version resource.
int main() { return 0; }
