# Prints the size of the built setup program with and without its embedded package.
file(SIZE ${FILE} total)
file(SIZE ${PACKAGE} package)
math(EXPR program "${total} - ${package}")
math(EXPR program_kib "${program} / 1024")
math(EXPR total_kib "${total} / 1024")
message(STATUS "kavrel-plenara-setup.exe: ${total_kib} KiB, of which ${program_kib} KiB without the package (limit 4608 KiB)")
