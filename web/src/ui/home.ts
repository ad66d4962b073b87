// The home screen: the suite's areas and, inside the desktop program, its tools.
import type { Documents } from '../documents/documents';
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
          h(
            'button',
            {
              id: 'print-sample-statement',
              onclick: () =>
                void documents.print({
                  fileName: 'sample-statement.pdf',
                  kind: 'statement',
                  render: (area) => {
                    area.replaceChildren(h('h1', {}, 'Statement'), h('p', {}, 'This is a sample statement.'));
                  },
                }),
            },
            'Print a sample statement',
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
