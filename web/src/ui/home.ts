// The home screen: the suite's areas and, inside the desktop program, its tools.
import type { Documents, PrintJob, PrintKind } from '../documents/documents';
import { printReceipt } from '../documents/receipt_print';
import type { NativeHost } from '../native/bridge';
import { h } from './dom';
import { businessCode, clearSession } from './session';
import { shortcutOffer } from './shortcut_offer';

export const AREAS: { id: string; title: string; text: string }[] = [
  { id: 'pos', title: 'Point of sale', text: 'Cashier, sales, stock, suppliers, customers and reports' },
  { id: 'rentals', title: 'Rentals', text: 'Buildings, units, tenants, payments and maintenance' },
  { id: 'water', title: 'Water billing', text: 'Customers, meter readings and payments' },
  { id: 'carwash', title: 'Car wash', text: 'New washes, services, washers and the dashboard' },
  { id: 'payments', title: 'Payments and mobile money', text: 'Payment methods, devices and agents' },
  { id: 'payroll', title: 'Payroll', text: 'Employees and disbursements' },
  { id: 'expenses', title: 'Expenses', text: 'Spending by category and period' },
  { id: 'portal', title: 'Customer portal', text: 'Statements and profiles for your customers' },
  { id: 'assistant', title: 'Assistant', text: 'Ask questions about your business' },
  { id: 'admin', title: 'System administration', text: 'Users, permissions, modules and app updates' },
];

// Sample documents, one per page setting that the print jobs ask for.
export interface SamplePrint {
  id: string;
  label: string;
  fileName: string;
  kind: PrintKind;
  title: string;
  lines: string[];
}

export const SAMPLE_PRINTS: SamplePrint[] = [
  {
    id: 'print-sample-statement',
    label: 'Print a sample statement',
    fileName: 'sample-statement.pdf',
    kind: 'statement',
    title: 'Statement',
    lines: ['This is a sample statement.'],
  },
  {
    id: 'print-sample-invoice',
    label: 'Print a sample invoice',
    fileName: 'sample-invoice.pdf',
    kind: 'invoice',
    title: 'Invoice INV-0001',
    lines: ['Bill to: Walk-in customer', 'Test item x 2: 300.00', 'Total due: 300.00'],
  },
  {
    id: 'print-sample-stock-sheet',
    label: 'Print a sample stock sheet',
    fileName: 'sample-stock-sheet.pdf',
    kind: 'stock-sheet',
    title: 'Stock sheet',
    lines: ['Test item: 12 in stock', 'Second item: 4 in stock'],
  },
];

export function samplePrintJob(sample: SamplePrint): PrintJob {
  return {
    fileName: sample.fileName,
    kind: sample.kind,
    render: (area) => {
      area.replaceChildren(h('h1', {}, sample.title), ...sample.lines.map((line) => h('p', {}, line)));
    },
  };
}

export interface HomeOptions {
  host: NativeHost | null;
  documents: Documents | null;
  onSignedOut: () => void;
}

function sampleReceipt() {
  const now = new Date();
  return {
    business: { name: 'Orvane demo shop', phone: '+000 000 000' },
    receiptNumber: 'R-0001',
    date: now.toLocaleDateString(),
    time: now.toLocaleTimeString(),
    customer: 'Walk-in customer',
    items: [
      { name: 'Test item', quantity: 2, price: 150 },
      { name: 'Second item', quantity: 1, price: 75.5 },
    ],
    adjustments: [{ label: 'Discount', amount: -25.5 }],
    total: 350,
    payment: { method: 'Cash', amountPaid: 400, change: 50 },
  };
}

export function homeView({ host, documents, onSignedOut }: HomeOptions): HTMLElement {
  const code = businessCode();
  const tools = documents
    ? h(
        'section',
        { class: 'tools', id: 'tools' },
        h('h2', {}, 'Printing and documents'),
        h(
          'div',
          { class: 'tool-row' },
          h('button', { id: 'print-test-receipt', onclick: () => printReceipt(sampleReceipt()) }, 'Print a test receipt'),
          h(
            'button',
            {
              id: 'save-sample-report',
              onclick: () => void documents.save('sample-report.csv', 'Item,Quantity\nTest item,2\n', 'text/csv'),
            },
            'Save a sample report',
          ),
          ...SAMPLE_PRINTS.map((sample) =>
            h('button', { id: sample.id, onclick: () => void documents.print(samplePrintJob(sample)) }, sample.label),
          ),
        ),
        host ? shortcutOffer(host, navigator.userAgent) : null,
      )
    : null;

  return h(
    'section',
    { class: 'home', id: 'home-view' },
    h(
      'header',
      { class: 'topbar' },
      h('img', { src: '/brand/orvane/mark.svg', alt: '', class: 'topbar-mark' }),
      h('span', { class: 'topbar-title' }, 'Orvane'),
      code ? h('span', { class: 'topbar-business' }, `Business ${code}`) : null,
      h(
        'button',
        {
          id: 'sign-out',
          class: 'link light',
          onclick: () => {
            clearSession();
            onSignedOut();
          },
        },
        'Sign out',
      ),
    ),
    h(
      'main',
      { class: 'home-main' },
      h('h1', {}, 'Your workspace'),
      h(
        'ul',
        { class: 'areas', id: 'areas' },
        ...AREAS.map((area) =>
          h('li', { class: 'area', 'data-area': area.id }, h('h3', {}, area.title), h('p', {}, area.text)),
        ),
      ),
      tools,
    ),
  );
}
