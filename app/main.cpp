/*
 * Passes the process arguments to runApplication and returns its exit status.
 */
#include "app/Application.h"

int main(int argc, char** argv) {
    return talvo::runApplication(argc, argv);
}
