// A product source that reaches past the layer: the check must refuse it.
#include <unistd.h>
#include <cstdio>
