// The meta-object code of CannedHttpServer, compiled once for every test and benchmark that uses it.
#include "support/canned_http_server.h"

#include "moc_canned_http_server.cpp"
