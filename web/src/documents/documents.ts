// Saving and printing documents through the native side. Saves may overlap;
// print jobs run one at a time because each one prints the window's page.
import { errorText, type NativeHost } from '../native/bridge';

export const SAVED_NOTICE_MS = 7000;
export const ERROR_NOTICE_MS = 9000;
export const PRINT_RENDER_DELAY_MS = 100;
export const DOCUMENT_ERROR_FALLBACK = 'Could not download this document.';
export const DOWNLOAD_PROGRESS_EVENT = 'orvane-download-progress';

export const PAGE_SIZE_LETTER = 0;
export const PAGE_SIZE_A4 = 7;
export const ORIENTATION_PORTRAIT = 0;
export const ORIENTATION_LANDSCAPE = 1;

export interface Notice {
  // Shows `text`; with a duration the notice hides itself afterwards.
  show(text: string, durationMs?: number): void;
  progress(percent: number): void;
}

export interface DocumentResult {
  path: string;
  fileName: string;
  folder: string;
  platform: string;
  shared: boolean;
}

export interface DocumentProgress {
  fileName?: string;
  downloaded?: number;
  total?: number | null;
  percent?: number | null;
  state?: string;
}

export type PrintKind =
  | 'invoice'
  | 'stock-sheet'
  | 'water-bill'
  | 'payment-receipt'
  | 'rental-payment-receipt'
  | 'statement'
  | 'tenant-statement'
  | 'delivery-order'
  | 'delivery-note';

export interface PrintJob {
  fileName: string;
  kind: PrintKind;
  // Fills the print area with the document.
  render(area: HTMLElement): void | Promise<void>;
}

export function pageSettings(kind: PrintKind): { pageSize: number; pageOrientation: number } {
  if (kind === 'invoice') return { pageSize: PAGE_SIZE_LETTER, pageOrientation: ORIENTATION_PORTRAIT };
  if (kind === 'stock-sheet') return { pageSize: PAGE_SIZE_A4, pageOrientation: ORIENTATION_LANDSCAPE };
  return { pageSize: PAGE_SIZE_A4, pageOrientation: ORIENTATION_PORTRAIT };
}

export function progressText(progress: DocumentProgress): string | null {
  if (progress.state === 'preparing') return 'Preparing document\u2026';
  if (progress.state === 'downloading') {
    const percent = progress.percent;
    return `Downloading ${progress.fileName ?? ''}` + (percent !== null && percent !== undefined ? ` \u00b7 ${percent}%` : '');
  }
  return null;
}

export type DocumentData = Uint8Array | ArrayBuffer | ArrayBufferView | Blob | string | number[];

export async function toByteValues(data: DocumentData): Promise<number[]> {
  if (Array.isArray(data)) return data.map((value) => value & 0xff);
  if (typeof data === 'string') return Array.from(new TextEncoder().encode(data));
  if (data instanceof ArrayBuffer) return Array.from(new Uint8Array(data));
  if (ArrayBuffer.isView(data)) return Array.from(new Uint8Array(data.buffer, data.byteOffset, data.byteLength));
  return Array.from(new Uint8Array(await blobBytes(data)));
}

function blobBytes(blob: Blob): Promise<ArrayBuffer> {
  if (typeof blob.arrayBuffer === 'function') return blob.arrayBuffer();
  // Older engines have FileReader only.
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });
}

export class Documents {
  private listening: Promise<void> | null = null;
  private queue: Promise<unknown> = Promise.resolve();

  constructor(
    private readonly host: NativeHost,
    private readonly notice: Notice,
    private readonly printArea: () => HTMLElement,
  ) {}

  async save(fileName: string, data: DocumentData, mimeType?: string): Promise<DocumentResult | null> {
    const bytes = await toByteValues(data);
    await this.listenForProgress();
    this.notice.show('Saving document\u2026');
    try {
      const result = await this.host.invoke<DocumentResult>('save_document', {
        fileName,
        data: bytes,
        mimeType: mimeType ?? null,
      });
      this.saved(result);
      return result;
    } catch (error) {
      this.failed(error);
      return null;
    }
  }

  // Queues the job; resolves when it has printed or failed.
  print(job: PrintJob): Promise<DocumentResult | null> {
    const run = this.queue.then(() => this.runPrint(job));
    this.queue = run.catch(() => undefined);
    return run;
  }

  private async runPrint(job: PrintJob): Promise<DocumentResult | null> {
    await this.listenForProgress();
    const area = this.printArea();
    const settings = pageSettings(job.kind);
    area.dataset.paper = settings.pageSize === PAGE_SIZE_LETTER ? 'letter' : 'a4';
    area.dataset.orientation = settings.pageOrientation === ORIENTATION_LANDSCAPE ? 'landscape' : 'portrait';
    try {
      await job.render(area);
      await new Promise((resolve) => setTimeout(resolve, PRINT_RENDER_DELAY_MS));
      const result = await this.host.invoke<DocumentResult>('print_document', {
        fileName: job.fileName,
        ...settings,
      });
      this.saved(result);
      return result;
    } catch (error) {
      this.failed(error);
      return null;
    }
  }

  private saved(result: DocumentResult): void {
    this.notice.show(`Saved to ${result?.folder ?? ''}`, SAVED_NOTICE_MS);
  }

  private failed(error: unknown): void {
    this.notice.show(errorText(error, DOCUMENT_ERROR_FALLBACK), ERROR_NOTICE_MS);
  }

  private listenForProgress(): Promise<void> {
    if (!this.listening) {
      this.listening = this.host
        .listen<DocumentProgress>(DOWNLOAD_PROGRESS_EVENT, (progress) => {
          const text = progressText(progress ?? {});
          if (text !== null) this.notice.show(text);
          if (progress?.state === 'downloading' && typeof progress.percent === 'number') {
            this.notice.progress(progress.percent);
          }
          if (progress?.state === 'done') this.notice.progress(100);
        })
        .then(
          () => undefined,
          () => undefined,
        );
    }
    return this.listening;
  }
}
