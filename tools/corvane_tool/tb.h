// corvane_tool tb: the subcommands beside the probe of one position.
#pragma once

#define TB_CENSUS_USAGE "tb census <folder>[:<folder>...] [--table NAME]... [--no-header]"

// Every legal position of the 3- and 4-men tables found, probed and checked against the
// values of its successors; a table of counts per table. Exit status 1 on any inconsistency.
int tb_census(int argc, char** argv);
