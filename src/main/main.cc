// The process entry of csv-quor.
#include "app.h"

int main(int argc, char** argv) { return quor::run_app(quor::parse_command_line(argc, argv)); }
