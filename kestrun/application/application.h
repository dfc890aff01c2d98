#pragma once

int runKestrun(int argc, char *argv[]);
