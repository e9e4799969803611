/* The request benchmark's yardstick: a C program that prints a fixed page. */
#include <stdio.h>

int main(void) {
    fputs("Content-Type: text/html\r\n\r\n<!DOCTYPE html><html><body><p>Reset your password</p></body></html>\n", stdout);
    return 0;
}
