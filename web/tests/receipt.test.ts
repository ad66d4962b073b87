import { JSDOM } from 'jsdom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { printReceipt, RECEIPT_FRAME_ID } from '../src/documents/receipt_print';
import { webFile } from './files';

const html = webFile('public/receipt.html');

function receiptPage() {
  const { window } = new JSDOM(html, { runScripts: 'dangerously' });
  const text = (id: string) => window.document.getElementById(id)?.textContent ?? '';
  return { window, text, setReceiptData: (window as unknown as { setReceiptData(data: unknown): boolean }).setReceiptData };
}

describe('receipt template', () => {
  it('has one inline script', () => {
    const doc = new JSDOM(html).window.document;
    expect(Array.from(doc.querySelectorAll('script')).filter((s) => s.textContent !== '')).toHaveLength(1);
    expect(doc.querySelectorAll('style')).toHaveLength(1);
  });

  it('fills every part of the receipt and answers true', () => {
    const page = receiptPage();
    const answer = page.setReceiptData({
      business: { name: 'Corner Shop', address: 'Main Street 1', phone: '555 0100' },
      receiptNumber: 'R-77',
      date: '2026-12-13',
      time: '14:05',
      customer: { name: 'Ada' },
      items: [
        { name: 'Bread', quantity: 2, price: 1.5 },
        { name: 'Milk', quantity: 1, price: 0.99, total: 0.99 },
      ],
      adjustments: [{ label: 'Discount', amount: -0.49 }],
      total: 3.5,
      currency: 'USD',
      payment: { method: 'Mobile money', amountPaid: 5, change: 1.5, reference: 'TX123' },
    });
    expect(answer).toBe(true);
    expect(page.text('business-name')).toBe('Corner Shop');
    expect(page.text('business-details')).toBe('Main Street 1 \u00b7 555 0100');
    expect([page.text('receipt-number'), page.text('receipt-date'), page.text('receipt-time')]).toEqual(['R-77', '2026-12-13', '14:05']);
    expect(page.text('customer')).toBe('Ada');
    expect(page.text('items')).toContain('Bread');
    expect(page.text('items')).toContain('2 x 1.50');
    expect(page.text('items')).toContain('3.00');
    expect(page.text('adjustments')).toBe('Discount-0.49');
    expect(page.text('total')).toBe('USD 3.50');
    expect(page.text('payment')).toBe('Paid byMobile moneyAmount paidUSD 5.00ChangeUSD 1.50ReferenceTX123');
  });

  it('writes values as text, not markup', () => {
    const page = receiptPage();
    page.setReceiptData({ business: '<img src=x onerror=alert(1)>', items: [{ name: '<b>x</b>', price: 1 }] });
    expect(page.window.document.querySelector('img')).toBeNull();
    expect(page.text('business-name')).toBe('<img src=x onerror=alert(1)>');
  });

  it('hides the customer line without a customer and replaces earlier items', () => {
    const page = receiptPage();
    page.setReceiptData({ customer: 'Bo', items: [{ name: 'A', price: 1 }, { name: 'B', price: 2 }] });
    page.setReceiptData({ items: [{ name: 'C', price: 3 }] });
    expect(page.window.document.getElementById('customer-row')?.hidden).toBe(true);
    expect(page.window.document.querySelectorAll('#items tr')).toHaveLength(1);
  });
});

describe('receipt printing', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    document.body.replaceChildren();
    vi.useRealTimers();
  });

  it('loads the template in a hidden frame, fills and prints it, and removes it 1.5 s later', () => {
    const stale = document.createElement('iframe');
    stale.id = RECEIPT_FRAME_ID;
    document.body.appendChild(stale);

    const frame = printReceipt({ receiptNumber: 'R-1' });
    expect(document.querySelectorAll(`#${RECEIPT_FRAME_ID}`)).toHaveLength(1);
    expect(frame).not.toBe(stale);
    expect(frame.getAttribute('src')).toBe('/receipt.html');
    expect(frame.style).toMatchObject({ position: 'fixed', left: '-10000px', width: '80mm', height: '1000px' });
    expect(frame.style.border).toMatch(/^0/);

    const view = frame.contentWindow as Window & { setReceiptData?: unknown };
    const setReceiptData = vi.fn(() => true);
    view.setReceiptData = setReceiptData;
    const focus = vi.spyOn(view, 'focus').mockImplementation(() => undefined);
    const print = vi.spyOn(view, 'print').mockImplementation(() => undefined);
    frame.dispatchEvent(new Event('load'));
    expect(setReceiptData).toHaveBeenCalledWith({ receiptNumber: 'R-1' });
    expect(focus).toHaveBeenCalledOnce();
    expect(print).toHaveBeenCalledOnce();

    vi.advanceTimersByTime(1499);
    expect(frame.isConnected).toBe(true);
    vi.advanceTimersByTime(1);
    expect(frame.isConnected).toBe(false);
  });
});
