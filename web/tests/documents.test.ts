import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  DOCUMENT_ERROR_FALLBACK,
  Documents,
  pageSettings,
  progressText,
  toByteValues,
  type Notice,
  type PrintKind,
} from '../src/documents/documents';
import { homeView } from '../src/ui/home';
import { deferred, FakeHost, rejectWith } from './fake_host';

const saved = { path: '/home/u/orvane/a.pdf', fileName: 'a.pdf', folder: '~/orvane', platform: 'linux', shared: false };

function setUp(answers: Record<string, unknown>) {
  const host = new FakeHost(answers);
  const shown: [string, number | undefined][] = [];
  const bars: number[] = [];
  const notice: Notice = { show: (text, ms) => shown.push([text, ms]), progress: (percent) => bars.push(percent) };
  const area = document.createElement('div');
  const documents = new Documents(host, notice, () => area);
  return { host, shown, bars, area, documents };
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('saving documents', () => {
  it('sends byte values and shows the folder for 7 s', async () => {
    const { host, shown, documents } = setUp({ save_document: saved });
    await documents.save('report.xlsx', new Uint8Array([0, 127, 255]), 'application/vnd.ms-excel');
    expect(host.calls.at(-1)).toEqual({
      command: 'save_document',
      args: { fileName: 'report.xlsx', data: [0, 127, 255], mimeType: 'application/vnd.ms-excel' },
    });
    expect(shown).toEqual([
      ['Saving document\u2026', undefined],
      ['Saved to ~/orvane', 7000],
    ]);
  });

  it('sends null for a missing MIME type', async () => {
    const { host, documents } = setUp({ save_document: saved });
    await documents.save('notes.txt', 'hi');
    expect(host.calls.at(-1)?.args).toEqual({ fileName: 'notes.txt', data: [104, 105], mimeType: null });
  });

  it.each([
    { error: 'file name is not allowed', text: 'file name is not allowed' },
    { error: '', text: DOCUMENT_ERROR_FALLBACK },
    { error: undefined, text: DOCUMENT_ERROR_FALLBACK },
  ])('shows the rejection $error as $text for 9 s', async ({ error, text }) => {
    const { shown, documents } = setUp({ save_document: () => Promise.reject(error) });
    expect(await documents.save('a.csv', [1])).toBeNull();
    expect(shown.at(-1)).toEqual([text, 9000]);
  });

  it('registers the progress listener once, before the first command', async () => {
    const { host, documents } = setUp({ save_document: saved, print_document: saved });
    await Promise.all([documents.save('a.csv', [1]), documents.save('b.csv', [2])]);
    const printed = documents.print({ fileName: 'c.pdf', kind: 'statement', render: () => undefined });
    await vi.advanceTimersByTimeAsync(100);
    await printed;
    expect(host.listen).toHaveBeenCalledOnce();
    expect(host.listen.mock.calls[0][0]).toBe('orvane-download-progress');
  });

  it.each([
    { data: [1, 256, -1], bytes: [1, 0, 255] },
    { data: new Uint16Array([0x0201]), bytes: [1, 2] },
    { data: new Uint8Array([9, 8, 7]).subarray(1), bytes: [8, 7] },
    { data: new ArrayBuffer(2), bytes: [0, 0] },
    { data: '\u00e9', bytes: [0xc3, 0xa9] },
  ])('turns $data into byte values', async ({ data, bytes }) => {
    expect(await toByteValues(data)).toEqual(bytes);
  });

  it('turns a Blob into byte values', async () => {
    vi.useRealTimers();
    expect(await toByteValues(new Blob([new Uint8Array([4, 5])]))).toEqual([4, 5]);
  });
});

describe('download progress', () => {
  it.each([
    { progress: { state: 'preparing' }, text: 'Preparing document\u2026' },
    { progress: { state: 'downloading', fileName: 'inv.pdf', percent: 40 }, text: 'Downloading inv.pdf \u00b7 40%' },
    { progress: { state: 'downloading', fileName: 'inv.pdf', percent: null }, text: 'Downloading inv.pdf' },
    { progress: { state: 'done', fileName: 'inv.pdf' }, text: null },
  ])('$progress shows $text', ({ progress, text }) => {
    expect(progressText(progress)).toBe(text);
  });

  it('drives the notice and its bar', async () => {
    const { host, shown, bars, documents } = setUp({ save_document: () => new Promise(() => undefined) });
    void documents.save('a.csv', [1]);
    await vi.advanceTimersByTimeAsync(0);
    host.emit('orvane-download-progress', { state: 'downloading', fileName: 'a.csv', percent: 30 });
    host.emit('orvane-download-progress', { state: 'done', fileName: 'a.csv', percent: 100 });
    expect(shown.at(-1)).toEqual(['Downloading a.csv \u00b7 30%', undefined]);
    expect(bars).toEqual([30, 100]);
  });
});

describe('printing documents', () => {
  it.each<{ kind: PrintKind; pageSize: number; pageOrientation: number }>([
    { kind: 'invoice', pageSize: 0, pageOrientation: 0 },
    { kind: 'stock-sheet', pageSize: 7, pageOrientation: 1 },
    { kind: 'water-bill', pageSize: 7, pageOrientation: 0 },
    { kind: 'tenant-statement', pageSize: 7, pageOrientation: 0 },
    { kind: 'delivery-note', pageSize: 7, pageOrientation: 0 },
  ])('a $kind prints with page size $pageSize and orientation $pageOrientation', ({ kind, pageSize, pageOrientation }) => {
    expect(pageSettings(kind)).toEqual({ pageSize, pageOrientation });
  });

  it('renders into the print area and prints 100 ms later', async () => {
    const { host, area, shown, documents } = setUp({ print_document: saved });
    const printed = documents.print({
      fileName: 'invoice-12.pdf',
      kind: 'invoice',
      render: (target) => {
        target.textContent = 'Invoice 12';
      },
    });
    await vi.advanceTimersByTimeAsync(99);
    expect(area.textContent).toBe('Invoice 12');
    expect(area.dataset.paper).toBe('letter');
    expect(host.count('print_document')).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(await printed).toEqual(saved);
    expect(host.calls.at(-1)).toEqual({
      command: 'print_document',
      args: { fileName: 'invoice-12.pdf', pageSize: 0, pageOrientation: 0 },
    });
    expect(shown.at(-1)).toEqual(['Saved to ~/orvane', 7000]);
  });

  it('runs one job at a time, also after a failure', async () => {
    const first = deferred();
    let calls = 0;
    const { host, shown, documents } = setUp({ print_document: () => (++calls === 1 ? first.promise : saved) });
    const rendered: string[] = [];
    const job = (name: string) => ({ fileName: name, kind: 'statement' as const, render: () => void rendered.push(name) });
    const a = documents.print(job('a.pdf'));
    const b = documents.print(job('b.pdf'));
    await vi.advanceTimersByTimeAsync(1000);
    expect(rendered).toEqual(['a.pdf']);
    expect(host.count('print_document')).toBe(1);
    first.reject('printer busy');
    await vi.advanceTimersByTimeAsync(100);
    expect(await a).toBeNull();
    expect(await b).toEqual(saved);
    expect(rendered).toEqual(['a.pdf', 'b.pdf']);
    expect(shown).toContainEqual(['printer busy', 9000]);
  });

  it('reports a render failure and goes on', async () => {
    const { host, shown, documents } = setUp({ print_document: rejectWith('') });
    const result = documents.print({
      fileName: 'x.pdf',
      kind: 'statement',
      render: () => {
        throw new Error('');
      },
    });
    await vi.advanceTimersByTimeAsync(100);
    expect(await result).toBeNull();
    expect(host.count('print_document')).toBe(0);
    expect(shown.at(-1)).toEqual([DOCUMENT_ERROR_FALLBACK, 9000]);
  });
});

describe('sample prints of the home screen', () => {
  it.each([
    { id: 'print-sample-statement', fileName: 'sample-statement.pdf', pageSize: 7, pageOrientation: 0, title: 'Statement' },
    { id: 'print-sample-invoice', fileName: 'sample-invoice.pdf', pageSize: 0, pageOrientation: 0, title: 'Invoice INV-0001' },
    { id: 'print-sample-stock-sheet', fileName: 'sample-stock-sheet.pdf', pageSize: 7, pageOrientation: 1, title: 'Stock sheet' },
  ])('$id prints $fileName with its page settings', async ({ id, fileName, pageSize, pageOrientation, title }) => {
    const { host, area, documents } = setUp({ print_document: saved });
    for (const key of ['token', 'uid', 'bi']) localStorage.setItem(key, 'x');
    const view = homeView({ host, documents, onSignedOut: () => undefined });
    (view.querySelector(`#${id}`) as HTMLButtonElement).click();
    await vi.advanceTimersByTimeAsync(100);
    expect(host.calls.at(-1)).toEqual({ command: 'print_document', args: { fileName, pageSize, pageOrientation } });
    expect(area.querySelector('h1')?.textContent).toBe(title);
    localStorage.clear();
  });
});
