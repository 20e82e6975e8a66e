#include "creator/scan/in_order_pool.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace quillary;

// The pool that reads a book's pages on every core: each result is made once, taken in order, never
// more than `ahead` made before they are taken, and every thread ends however the counts fall.
class TestInOrderPool : public QObject {
    Q_OBJECT
private slots:
    void resultsComeInOrder_data();
    void resultsComeInOrder();
    void carriedResults();
};

void TestInOrderPool::resultsComeInOrder_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("ahead");
    QTest::addColumn<bool>("slowFirst"); // the first results take longest, so the others wait for room
    QTest::newRow("nothing") << 0 << 4 << false;
    QTest::newRow("one") << 1 << 4 << false;
    QTest::newRow("two") << 2 << 1 << false;
    QTest::newRow("one ahead, many") << 500 << 1 << false;
    QTest::newRow("fewer ahead than threads") << 300 << 2 << true;
    QTest::newRow("as the compile's pieces") << 200 << 4 << true;
    QTest::newRow("as the pages") << 2000 << 32 << false;
    QTest::newRow("more ahead than results") << 10 << 32 << true;
}

void TestInOrderPool::resultsComeInOrder() {
    QFETCH(int, count);
    QFETCH(int, ahead);
    QFETCH(bool, slowFirst);
    std::vector<std::atomic<int>> made(static_cast<std::size_t>(count));
    std::atomic<int> taken{0};
    std::atomic<int> mostAhead{0};
    std::vector<int> order;
    std::mutex stray; // a second consume thread would show here
    runInOrderOnAllCores(
        std::size_t(count), std::size_t(ahead),
        [&](std::size_t i) {
            const int waiting = int(i) - taken.load() + 1;
            for (int seen = mostAhead.load(); waiting > seen && !mostAhead.compare_exchange_weak(seen, waiting);)
                ;
            if (slowFirst && i < 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            else if (i % 7 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            ++made[i];
        },
        [&](std::size_t i) {
            const std::unique_lock<std::mutex> lock(stray, std::try_to_lock);
            QVERIFY(lock.owns_lock());
            QCOMPARE(made[i].load(), 1); // made before it is taken
            order.push_back(int(i));
            taken = int(i) + 1;
        });
    QCOMPARE(int(order.size()), count);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(order[std::size_t(i)], i);
        QCOMPARE(made[std::size_t(i)].load(), 1);
    }
    QVERIFY2(mostAhead.load() <= ahead, qPrintable(QString::number(mostAhead.load())));
}

void TestInOrderPool::carriedResults() {
    std::vector<std::string> got;
    inOrderOnAllCores<std::string>(
        100, [](std::size_t i) { return std::string(i % 13, 'x') + std::to_string(i); },
        [&](std::size_t i, std::string&& s) {
            QCOMPARE(s, std::string(i % 13, 'x') + std::to_string(i));
            got.push_back(std::move(s));
        });
    QCOMPARE(got.size(), std::size_t(100));
}

QTEST_GUILESS_MAIN(TestInOrderPool)
#include "test_in_order_pool.moc"
