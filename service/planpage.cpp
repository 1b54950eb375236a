/*
 * Builds the two HTML pages of the plan site by filling @NAME@ markers in fixed templates.
 * planPage fills the plan template with the issue length, the service's current time and the
 * escaped account; its script works out the current issue in Beijing time, derives five picked
 * cars and three past results from a hash of each issue's text, and publishes them in the globals
 * tzIss, tzNums and tzPlan. signInPage shares the head and says why no plan is shown.
 */
#include "planpage.h"

#include "wire.h"

namespace vendor {

namespace {

void replaceAll(std::string &text, const std::string &marker, const std::string &value)
{
    // The search resumes after the inserted value, so a value containing the marker is not
    // replaced again and the loop cannot run forever: replacing @A@ by x@A@ in "@A@-@A@" gives
    // "x@A@-x@A@" after two replacements.
    for (std::size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + value.size()))
        text.replace(at, marker.size(), value);
}

// Shared by both pages and free of markers; the utf-8 charset matches the UTF-8 Chinese text of
// the literals.
const char kHead[] = R"html(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>极速赛车计划</title>
<style>
body { font-family: sans-serif; margin: 16px; color: #333; background: #fafafa; }
h1 { font-size: 20px; color: #b22222; }
.row { margin: 6px 0; font-size: 16px; }
.nums { font-size: 22px; font-weight: bold; color: #b22222; letter-spacing: 2px; }
pre { background: #fff; border: 1px solid #ddd; padding: 8px; font-size: 15px; }
#note { color: #2e7d32; min-height: 1.2em; }
</style>
</head>
)html";

// The globals are declared with var at the top level so that they are
// properties of window, where the client looks them up by name.
const char kPlanBody[] = R"html(<body>
<h1>极速赛车 冠军五码计划</h1>
<div class="row">当前账号：@ACCOUNT@</div>
<div class="row">当前期号：<span id="issue"></span>　距离开奖：<span id="left"></span></div>
<div class="row">投注号码：<span id="nums" class="nums"></span></div>
<pre id="plan"></pre>
<div id="note"></div>
<script>
var tzIss = "";
var tzNums = "";
var tzPlan = "";
var tavikMain = (function () {
    var PERIOD = @PERIOD@;           // seconds per issue
    var ZONE = 8 * 3600 * 1000;      // issues are numbered in Beijing time
    var offset = @NOW_MS@ - Date.now(); // follow the service clock, not the browser's

    function pad(value, width) {
        var text = String(value);
        while (text.length < width)
            text = "0" + text;
        return text;
    }
    // 32-bit FNV-1a: everything shown for an issue follows from its text.
    function seed(text) {
        var h = 0x811c9dc5;
        for (var i = 0; i < text.length; ++i) {
            h ^= text.charCodeAt(i);
            h = Math.imul(h, 0x01000193) >>> 0;
        }
        return h;
    }
    function generator(state) {
        return function () {
            state = (state + 0x6d2b79f5) >>> 0;
            var t = Math.imul(state ^ (state >>> 15), 1 | state);
            t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
            return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
        };
    }
    function issueAt(ms) {
        var t = new Date(ms + ZONE);
        var second = t.getUTCHours() * 3600 + t.getUTCMinutes() * 60 + t.getUTCSeconds();
        var day = t.getUTCFullYear() + pad(t.getUTCMonth() + 1, 2) + pad(t.getUTCDate(), 2);
        return { text: day + "-" + pad(Math.floor(second / PERIOD) + 1, 3) + "期",
                 left: PERIOD - second % PERIOD };
    }
    // Five of the ten cars for the first place, ascending.
    function picks(issue) {
        var next = generator(seed(issue));
        var cars = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10];
        for (var i = cars.length - 1; i > 0; --i) {
            var j = Math.floor(next() * (i + 1));
            var keep = cars[i];
            cars[i] = cars[j];
            cars[j] = keep;
        }
        return cars.slice(0, 5).sort(function (a, b) { return a - b; });
    }
    function winner(issue) { return Math.floor(generator(seed("开" + issue))() * 10) + 1; }
    function numbers(cars) { return cars.map(function (n) { return pad(n, 2); }).join(" "); }
    function shortName(issue) { return issue.slice(9); }
    function show(id, text) {
        var element = document.getElementById(id);
        if (element)
            element.textContent = text;
    }

    function refresh() {
        var now = Date.now() + offset;
        var current = issueAt(now);
        if (current.text !== tzIss) {
            var cars = picks(current.text);
            var lines = ["极速赛车 冠军五码计划",
                         shortName(current.text) + " 冠军 " + numbers(cars) + " 等开"];
            for (var back = 1; back <= 3; ++back) {
                var past = issueAt(now - back * PERIOD * 1000).text;
                var chosen = picks(past);
                var won = winner(past);
                lines.push(shortName(past) + " 冠军 " + numbers(chosen) + " 开" + pad(won, 2) +
                           (chosen.indexOf(won) >= 0 ? " 中" : " 错"));
            }
            tzIss = current.text;
            tzNums = numbers(cars);
            tzPlan = lines.join("\n");
            show("issue", tzIss);
            show("nums", tzNums);
            show("plan", tzPlan);
        }
        show("left", pad(Math.floor(current.left / 60), 2) + ":" + pad(current.left % 60, 2));
    }
    function note(text) {
        var t = new Date(Date.now() + offset + ZONE);
        show("note", pad(t.getUTCHours(), 2) + ":" + pad(t.getUTCMinutes(), 2) + ":" +
                     pad(t.getUTCSeconds(), 2) + " " + text);
    }

    refresh();
    setInterval(refresh, 1000);

    // The client copies the values itself; these only show that it asked.
    var main = {
        codesCopied: 0,
        planCopied: 0,
        codesCopy: function () {
            main.codesCopied += 1;
            note("已复制投注号码：" + tzNums);
        },
        planCopy: function () {
            main.planCopied += 1;
            note("已复制计划方案：" + tzIss);
        }
    };
    return main;
})();
</script>
</body>
</html>
)html";

// @REASON@ is the only marker of this body, which ends by telling the reader to sign up in the
// client and then log in.
const char kSignInBody[] = R"html(<body>
<h1>极速赛车 冠军五码计划</h1>
<p>@REASON@</p>
<p>还没有账号？请在软件中点击“注册软件账号”，注册后登录即可查看最新计划。</p>
</body>
</html>
)html";

} // namespace

// The script adds the difference between nowMs and the browser clock at load to every later
// Date.now(), so issues and countdown follow the service even when the browser's clock is off.
std::string planPage(const std::string &account, std::int64_t nowMs)
{
    // The script refreshes once at load and then every second, rebuilding numbers and plan text
    // only when the issue text changes, while the countdown is redrawn each time.
    std::string page = std::string(kHead) + kPlanBody;
    // Issues are numbered within each Beijing day from 001, so with a 300-second period 00:07:30
    // is second 450, issue 002, with 150 seconds left.
    replaceAll(page, "@PERIOD@", std::to_string(kIssueSeconds));
    replaceAll(page, "@NOW_MS@", std::to_string(nowMs));
    // An account such as @PERIOD@ is therefore not filled in, since no later replacement looks for
    // markers.
    replaceAll(page, "@ACCOUNT@", htmlEscape(account)); // last: the account may hold markers
    return page;
}

std::string signInPage(bool wrongLogin)
{
    std::string page = std::string(kHead) + kSignInBody;
    // wrongLogin picks the message that the account or password is wrong; otherwise the page only
    // asks the reader to log in first to see the latest plan.
    replaceAll(page, "@REASON@",
               wrongLogin ? "账号或密码不正确，请先登录软件账号。"
                          : "请先登录软件账号，登录后即可查看最新计划。");
    return page;
}

} // namespace vendor
