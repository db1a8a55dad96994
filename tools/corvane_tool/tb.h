// corvane_tool tb: the subcommands beside the probe of one position.
#pragma once

#define TB_VERIFY_USAGE "tb verify <folder>[:<folder>...] [--threads N]"
#define TB_CENSUS_USAGE "tb census <folder>[:<folder>...] [--table NAME]... [--threads N]"

// Checks the embedded checksum of every table file of the folders; names each damaged file,
// then a summary line. Exit status 1 when a file is damaged, a folder missing or no file found.
int tb_verify(int argc, char** argv);

// Every legal position of the 3- and 4-men tables found, probed and checked against the
// values of its successors; a table of counts per table. Exit status 1 on any inconsistency.
int tb_census(int argc, char** argv);
