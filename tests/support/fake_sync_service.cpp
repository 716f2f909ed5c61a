// The meta-object code of FakeSyncService, compiled once for every test and benchmark that uses it.
#include "support/fake_sync_service.h"

#include "moc_fake_sync_service.cpp"
