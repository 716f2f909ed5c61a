// The meta-object code of FakeFilesLink, compiled once for every test and benchmark that uses it.
#include "support/fake_files_link.h"

#include "moc_fake_files_link.cpp"
