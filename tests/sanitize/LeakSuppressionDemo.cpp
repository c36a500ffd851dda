// Three leaks of our own, made where the leak suppressions (scripts/lsan.supp) must not hide them:
// in main, in a slot that Qt's event loop calls, and in a thread that Qt starts. Run under
// LeakSanitizer with the suppressions, all three must be reported (606 bytes in 3 allocations);
// a suppression that names all of a Qt library hides the last two.

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cstddef>
#include <cstring>

namespace {

[[gnu::noinline]] void leak(std::size_t bytes)
{
    char* lost = new char[bytes];
    std::memset(lost, 1, bytes);
    asm volatile("" : : "r"(lost) : "memory");  // made and then forgotten, not optimised away
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    leak(101);
    QTimer::singleShot(0, &app, [] { leak(202); });
    QThread* thread = QThread::create([] { leak(303); });
    thread->start();
    thread->wait();
    delete thread;
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
