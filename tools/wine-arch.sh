#!/bin/bash
# Prints the Windows architecture that this machine runs under Wine:
# i686 (the shipped 32-bit program) where the kernel runs 32-bit code,
# x86_64 otherwise.
here=$(cd "$(dirname "$0")" && pwd)
if "$here/can-run-32bit.sh"; then echo i686; else echo x86_64; fi
