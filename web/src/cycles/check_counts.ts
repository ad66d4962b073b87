// How many checks an update cycle has started and ended on this page, shown
// on the page's root element as data-<name>-checks-started and
// data-<name>-checks-ended. Equal counts mean that no check of the cycle is
// waiting for its answer; a watcher of the page (an automated test) reads
// them to know when an answer has arrived.
export interface CheckCounts {
  start(): void;
  end(): void;
}

export function showCheckCounts(name: string, root: HTMLElement | null | undefined): CheckCounts {
  let started = 0;
  let ended = 0;
  const show = () => {
    if (!root) return;
    root.dataset[`${name}ChecksStarted`] = String(started);
    root.dataset[`${name}ChecksEnded`] = String(ended);
  };
  show();
  return {
    start() {
      ++started;
      show();
    },
    end() {
      ++ended;
      show();
    },
  };
}
