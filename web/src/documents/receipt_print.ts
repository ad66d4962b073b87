// Prints a sale receipt with the web view's own print dialog, through a
// hidden frame that holds the 80 mm receipt template.
export const RECEIPT_FRAME_ID = 'drelvo-receipt-print';
export const RECEIPT_FRAME_LIFETIME_MS = 1500;

export interface ReceiptData {
  business?: { name?: string; address?: string; phone?: string; email?: string; taxId?: string } | string;
  receiptNumber?: string;
  date?: string;
  time?: string;
  customer?: { name?: string } | string;
  items?: { name: string; quantity?: number; price?: number | string; total?: number | string }[];
  adjustments?: { label: string; amount: number | string }[];
  total?: number | string;
  currency?: string;
  payment?: { method?: string; amountPaid?: number | string; change?: number | string; reference?: string };
  note?: string;
}

type ReceiptWindow = Window & { setReceiptData?: (data: ReceiptData) => boolean };

export function printReceipt(data: ReceiptData, doc: Document = document): HTMLIFrameElement {
  doc.getElementById(RECEIPT_FRAME_ID)?.remove();
  const frame = doc.createElement('iframe');
  frame.id = RECEIPT_FRAME_ID;
  frame.setAttribute('aria-hidden', 'true');
  frame.tabIndex = -1;
  Object.assign(frame.style, {
    position: 'fixed',
    left: '-10000px',
    top: '0',
    width: '80mm',
    height: '1000px',
    border: '0',
  });
  frame.addEventListener('load', () => {
    const view = frame.contentWindow as ReceiptWindow | null;
    try {
      view?.setReceiptData?.(data);
      view?.focus();
      view?.print();
    } finally {
      setTimeout(() => frame.remove(), RECEIPT_FRAME_LIFETIME_MS);
    }
  });
  frame.src = '/receipt.html';
  doc.body.appendChild(frame);
  return frame;
}
