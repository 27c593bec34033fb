// dat2hlv: a filter from standard input to standard output; it takes no arguments.

#include "convert/convert.h"

#include <cstdio>

int main() {
    return Convert_Scene(stdin, stdout, stderr) ? 0 : 1;
}
