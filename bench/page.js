// The benchmark page. It reports once loaded, then takes tasks from /task and reports each
// result. It calls the program through QuarnDesktop.invoke and, in the baseline window, the
// "echo" message handler instead (bare, or through the relay of an isolated world), in the same
// way: one awaited promise per call.
const post = (value) => fetch('/report', {method: 'POST', body: JSON.stringify(value)});
const call = window.QuarnDesktop
  ? (command, args) => window.QuarnDesktop.invoke(command, args)
  : window.echoRelay
    ? (command) => window.echoRelay(command)
    : (command) => window.webkit.messageHandlers.echo.postMessage(command);
const settle = (promise) => promise.then((value) => ({ok: true, value}), (error) => ({ok: false, error: String(error)}));

const tasks = {
  // The smallest step performance.now() takes, which bounds what one sample can show.
  async resolution() {
    let step = Infinity;
    for (let i = 0; i < 50; i++) {
      const a = performance.now();
      let b = performance.now();
      while (b === a) b = performance.now();
      step = Math.min(step, b - a);
    }
    return {step_ms: step, isolated: window.crossOriginIsolated === true};
  },
  // Sequential awaited calls; every duration in milliseconds.
  async sequential({command, args, count}) {
    const times = new Array(count);
    let first;
    for (let i = 0; i < count; i++) {
      const start = performance.now();
      const value = await call(command, args);
      times[i] = performance.now() - start;
      if (i === 0) first = value;
    }
    return {times, first};
  },
  // Calls made at once; how many were answered, how many succeeded, and the time for all.
  async concurrent({calls}) {
    const start = performance.now();
    const results = await Promise.all(calls.map(([command, args]) => settle(call(command, args))));
    const ms = performance.now() - start;
    const failures = results.filter((result) => !result.ok).map((result) => result.error);
    return {ms, answered: results.length, ok: results.length - failures.length, failures: failures.slice(0, 3),
            sample: results[0]};
  },
  // download_manga as the web app calls it: a "download-progress" listener draws a progress bar
  // (with listen false, no listener at all). Timed until both the answer and the last event are
  // in; the events seen are handed back so that their order can be checked.
  // With draw false, the listener only counts: what the events cost without the drawing.
  async manga({request, listen, draw = true}) {
    const bar = document.body.appendChild(document.createElement('progress'));
    bar.max = request.pages;
    bar.value = 0;
    const events = [];
    let lastEvent = null;
    let allEvents = () => {};
    const allIn = new Promise((resolve) => { allEvents = resolve; });
    const unlisten = listen ? await window.QuarnDesktop.event.listen('download-progress', ({payload}) => {
      events.push(payload);
      if (draw) bar.value = payload.current;
      if (payload.current === payload.total) {
        lastEvent = performance.now();
        allEvents();
      }
    }) : null;
    const start = performance.now();
    const answer = await settle(call('download_manga', {request}));
    const answered = performance.now();
    if (listen && answer.ok) await Promise.race([allIn, new Promise((resolve) => setTimeout(resolve, 10000))]);
    if (unlisten) await unlisten();
    bar.remove();
    const end = listen ? Math.max(answered, lastEvent ?? Infinity) : answered;
    return {ms: end - start, answer_ms: answered - start, last_event_ms: lastEvent === null ? null : lastEvent - start,
            answer, events};
  },
};

const session = Math.random().toString(36).slice(2);

async function work() {
  for (;;) {
    let task = null;
    try {
      task = await (await fetch('/task?session=' + session, {cache: 'no-store'})).json();
    } catch (_) {
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
    if (!task) continue;
    let result;
    try {
      result = await tasks[task.name](task);
    } catch (error) {
      result = {error: String(error)};
    }
    await post({task: task.name, result});
  }
}

window.addEventListener('load', () => {
  post({loaded: true, path: location.pathname, session, api: typeof window.QuarnDesktop, relay: typeof window.echoRelay});
  work();
});
